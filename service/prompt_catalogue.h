#pragma once

// The prompt templates served at /betav2/prompts-ajax.json: a JSON array of entries with
// "prompt_category", "prompt_title" and "prompt" (placeholders such as "$topic" left in).
namespace PromptCatalogue {
// The catalogue as shipped (service/prompts.json, built into the binary).
const char *bundledJson();
} // namespace PromptCatalogue
