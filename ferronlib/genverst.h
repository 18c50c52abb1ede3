// The version banner every program of the family prints.
#pragma once

// Returns a heap string (free with free()).
char *GenVersionStr(const char *programName, unsigned major, unsigned minor, unsigned patchLevel,
                    unsigned branch, const char *dateText);
// The same banner with the platform text given, for a program whose builds name their own.
char *GenVersionStrFor(const char *programName, const char *platform, unsigned major,
                       unsigned minor, unsigned patchLevel, unsigned branch, const char *dateText);

// The platform text of GenVersionStr: "/dpmi-djgpp". The reader's OS/2 build names
// "/os2-emx" through GenVersionStrFor.
const char *genVersionPlatform();
