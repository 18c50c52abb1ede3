// The words in which the reader's builds differ (korvo for DOS, later korvo2e for OS/2):
// one record per build, chosen by the program before anything else runs, so that the
// libraries shared by both builds carry no build's texts of their own.
#pragma once

struct PlatformWords {
  const char *program;          // the banner's program name: "korvo"
  const char *banner_platform;  // the banner's platform text: "/dpmi-djgpp"
  const char *product;          // the reader's name in messages: "Korvo/386"
  const char *condition_text;   // what the IF words are tested against: "DOS/386"
  int cur_end, cur_start;       // the cursor lines before CurEnd and CurStart: 7 and 6
};

// The DOS build's words.
inline constexpr PlatformWords korvo_words = {"korvo", "/dpmi-djgpp", "Korvo/386", "DOS/386", 7, 6};

// The chosen record: korvo's until the program chooses.
const PlatformWords &platform_words();
// Chooses the build's record and gives the console its cursor defaults.
void use_platform_words(const PlatformWords *words);
