// The version banner every program of the family prints.
#pragma once

// Returns a heap string (free with free()).
char *GenVersionStr(const char *programName, unsigned major, unsigned minor, unsigned patchLevel,
                    unsigned branch, const char *dateText);
// The same banner with the platform text given, for a program whose builds name their own.
char *GenVersionStrFor(const char *programName, const char *platform, unsigned major,
                       unsigned minor, unsigned patchLevel, unsigned branch, const char *dateText);

// The platform text the banner names: "/dpmi-djgpp" in the DOS builds, "/os2-emx" in the OS/2 build.
const char *genVersionPlatform();
