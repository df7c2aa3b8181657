// Quick prompts and the prompt configuration live here.
