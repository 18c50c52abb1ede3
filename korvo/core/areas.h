// The area table: area letters, the one entrance add_area with exclusions, path rules and
// merging of duplicates, the SortAreas order, the shown area name and the echotoss log.
#pragma once
#include "korvo/core/records.h"

void parse_area_flags(AreaRec *area, const char *letters);
// As parse_area_flags; a null text changes nothing.
void apply_area_flags(AreaRec *area, const char *letters);
// 1 when the area was appended or merged: the caller's description, tag, path and address
// domain are then freed and cleared. 0 when it was excluded or refused: they stay with
// the caller (free_area_strings).
int add_area(AreaRec *area);
void free_area_strings(AreaRec *area);
// The exclusion matcher of AreaExcl patterns (case-insensitive, no backtracking).
bool exclusion_matches(const char *pattern, const char *tag);
// Adds an AreaExcl pattern unless an equal one (ignoring case) is there.
void add_area_exclusion(const char *pattern);
// Sort comparison over two AreaRec, by the letters of SortAreas.
int compare_areas(const void *a, const void *b);
// Sorts the table by compare_areas and renumbers the positions.
void sort_area_table();
// New heap text (malloc) shown for an area under AreaDesc.
char *area_display_name(const char *tag, const char *description);
void note_echotoss(const AreaRec *area);
// Frees every area and the lookup of duplicates.
void free_area_table();
