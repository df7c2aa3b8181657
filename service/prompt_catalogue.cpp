// The catalogue text itself is generated into prompt_catalogue_data.cpp from prompts.json.
#include "prompt_catalogue.h"
