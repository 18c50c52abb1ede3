// The words in which the reader's builds differ (korvo for DOS, korvo2e for OS/2): one
// record per build, chosen by the program before anything else runs, so that the
// libraries shared by both builds carry no build's texts of their own.
#pragma once

struct PlatformWords {
  const char *program;          // the banner's program name: "korvo"
  const char *banner_platform;  // the banner's platform text: "/dpmi-djgpp"
  const char *product;          // the reader's name in messages: "Korvo/386"
  const char *condition_text;   // what the IF words are tested against: "DOS/386"
  int cur_end, cur_start;       // the cursor lines before CurEnd and CurStart: 7 and 6
  // The screens' texts that name the system.
  const char *command_prompt;    // the command entry's prompt: "Enter DOS command to execute:"
  const char *command_returned;  // its result, with the status: "DOS command returned %d"
  const char *exit_question;     // the area picker's Esc: "Exit Korvo/386?"
  const char *shell_notice;      // before the command processor starts: "... Korvo/386.\n"
};

// The DOS build's words.
inline constexpr PlatformWords korvo_words = {
    .program = "korvo",
    .banner_platform = "/dpmi-djgpp",
    .product = "Korvo/386",
    .condition_text = "DOS/386",
    .cur_end = 7,
    .cur_start = 6,
    .command_prompt = "Enter DOS command to execute:",
    .command_returned = "DOS command returned %d",
    .exit_question = "Exit Korvo/386?",
    .shell_notice = "\nEnter the command \"EXIT\" to return to Korvo/386.\n",
};

// The OS/2 build's words: its cursor lines 0 keep the shape the system has.
inline constexpr PlatformWords korvo2_words = {
    .program = "korvo",
    .banner_platform = "/os2-emx",
    .product = "Korvo/2",
    .condition_text = "OS2;OS/2",
    .cur_end = 0,
    .cur_start = 0,
    .command_prompt = "Enter OS/2 command to execute:",
    .command_returned = "OS/2 command returned %d",
    .exit_question = "Exit Korvo/2?",
    .shell_notice = "\nEnter the command \"EXIT\" to return to Korvo/2.\n",
};

// The chosen record: korvo's until the program chooses.
const PlatformWords &platform_words();
// Chooses the build's record and gives the console its cursor defaults.
void use_platform_words(const PlatformWords *words);
