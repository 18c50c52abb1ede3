// The event source: hot zones and their owners, key macros through both sources, and
// screen changes.
#include "korvo/ui/tests/fixture.h"

namespace {

using EventsTest = UiTest;
// Queues scripted keys, clicks and resizes, then checks what get_event and read_key hand back,
// once for each build. Zone tests push lists and look at the kind and zone of the events. Macro
// tests must fill key_macros and install expand_key_macro before the first read, because expansion
// happens as keys are read.
INSTANTIATE_TEST_SUITE_P(Builds, EventsTest, BOTH_BUILDS, build_name);

// Events are appended to out, so a vector passed to two calls holds the events of both.
std::vector<int> get_codes(int n, int owner = 0, std::vector<EventRecord> *out = nullptr) {
  std::vector<int> codes;
  for (int i = 0; i < n; ++i) {
    EventRecord ev{};
    codes.push_back(get_event(&ev, owner));
    if (out) out->push_back(ev);
  }
  return codes;
}

TEST_P(EventsTest, ZoneEventsFollowTheOwnerFilter) {
  // Zone 7 covers columns 10 to 19 of row 5, edges included, in a list owned by 5.
  HotZone zones[] = {{7, 10, 5, 19, 5, 0}, {0, 0, 0, 79, 0, 0}};
  HotZoneList list{5, 2, zones};
  EXPECT_EQ(zone_push(&list), 1);
  struct {
    int owner;
    int x, y;
    int kind, zone;
  } cases[] = {
      {0, 12, 5, EVENT_ZONE, 7},   // no filter
      {5, 19, 5, EVENT_ZONE, 7},   // the owner's own list, right edge
      {9, 12, 5, EVENT_MOUSE, 0},  // another owner: stays a mouse event
      {5, 20, 5, EVENT_MOUSE, 0},  // outside
      {0, 40, 0, EVENT_MOUSE, 0},  // a zone with id 0 makes no zone event
  };
  for (const auto &c : cases) {
    click(c.x, c.y);
    std::vector<EventRecord> ev;
    const std::vector<int> codes = click_codes();
    // One click makes several events, and every one of them must carry the same kind and zone.
    EXPECT_EQ(get_codes(static_cast<int>(codes.size()), c.owner, &ev), codes) << c.x;
    for (const auto &e : ev) {
      EXPECT_EQ(e.kind, c.kind) << c.owner << " " << c.x;
      EXPECT_EQ(e.zone, c.zone) << c.owner << " " << c.x;
      EXPECT_EQ(e.x, c.x);
    }
  }
  // zone_pop returns the number of lists left, here 0 after the only one is gone.
  EXPECT_EQ(zone_pop(), 0);
  EXPECT_EQ(zone_pop(), 0);  // an empty stack stays empty
}

TEST_P(EventsTest, TheListPushedFirstWinsAndTheStackHoldsForty) {
  HotZone under[] = {{1, 0, 0, 10, 10, 0}};
  HotZone over[] = {{2, 5, 5, 20, 20, 0}};
  HotZoneList first{0, 1, under}, second{0, 1, over};
  zone_push(&first);
  zone_push(&second);
  // Point 6,6 lies in both zones and 15,15 only in the second.
  EXPECT_EQ(zone_hit(6, 6, 0), 1);
  EXPECT_EQ(zone_hit(15, 15, 0), 2);
  EXPECT_EQ(zone_hit(30, 30, 0), 0);

  HotZone late[] = {{41, 30, 30, 30, 30, 0}};
  HotZoneList filler{0, 0, nullptr}, last{0, 1, late};
  // Two lists are already on the stack, so the count starts at 2 and each push returns the new
  // depth.
  for (int i = 2; i < ZONE_STACK_SIZE; ++i) EXPECT_EQ(zone_push(&filler), i + 1);
  EXPECT_EQ(zone_push(&last), ZONE_STACK_SIZE);  // the 41st is ignored
  EXPECT_EQ(zone_hit(30, 30, 0), 0);
  // The ignored list took no place, so this pop removes the 40th and leaves 39.
  EXPECT_EQ(zone_pop(), ZONE_STACK_SIZE - 1);
}

// A macro is a list of key codes ended by 0.
int32_t macro_abc[] = {'a', 'b', 'c', 0};
int32_t macro_xy[] = {'x', 'y', 0};
int32_t macro_empty[] = {0};

TEST_P(EventsTest, AFunctionKeyMacroPlaysWithoutTakingPlatformEvents) {
  key_macros[1] = macro_abc;  // F1
  set_key_filter(expand_key_macro);
  memhost_keycode(0x3B00);
  memhost_text("z");
  std::vector<EventRecord> ev;
  EXPECT_EQ(get_codes(1, 0, &ev), (std::vector<int>{'a'}));
  // F1 itself has been taken from the script, leaving only the z.
  EXPECT_EQ(memhost_script_left(), 1u);
  // The unplayed b and c count as waiting keys.
  EXPECT_EQ(key_waiting(), 1);
  EXPECT_EQ(get_codes(2, 0, &ev), (std::vector<int>{'b', 'c'}));
  EXPECT_EQ(memhost_script_left(), 1u);  // b and c took no platform event
  for (const auto &e : ev) EXPECT_EQ(e.kind, EVENT_KEY);
  EXPECT_EQ(get_codes(1), (std::vector<int>{'z'}));
}

TEST_P(EventsTest, MacroSlotsAndKeysThatStartNothing) {
  // Slots 11 to 40 follow the scan codes from 0x54: Alt-F10 is 0x71, 29 further on, so its slot is
  // 11 + 29 = 40.
  key_macros[10] = macro_abc;   // F10
  key_macros[11] = macro_xy;    // Shift-F1
  key_macros[40] = macro_abc;   // Alt-F10
  key_macros[2] = macro_empty;  // F2 bound to nothing
  set_key_filter(expand_key_macro);
  // ';' is 0x3B like F1's scan code, but a character never starts a macro.
  key_macros[1] = macro_xy;
  memhost_keycode(';');
  memhost_keycode(0x4400);
  memhost_keycode(0x5400);
  memhost_keycode(0x7100);
  // A macro with no keys behaves like an unbound slot: the key's own code comes through.
  memhost_keycode(0x3C00);
  memhost_keycode(0x3D00);  // F3 without a macro
  EXPECT_EQ(get_codes(11), (std::vector<int>{';', 'a', 'b', 'c', 'x', 'y', 'a', 'b', 'c', 0x3C00,
                                             0x3D00}));
  EXPECT_EQ(key_waiting(), 0);
}

TEST_P(EventsTest, TheStartUpMacroComesFirstAndOnce) {
  // Slot 0 belongs to no key; it plays at the first read, ahead of the k already queued.
  key_macros[0] = macro_xy;
  set_key_filter(expand_key_macro);
  memhost_text("k");
  EXPECT_EQ(get_codes(3), (std::vector<int>{'x', 'y', 'k'}));
  memhost_text("m");
  EXPECT_EQ(get_codes(1), (std::vector<int>{'m'}));

  // The reset makes the start-up macro due again, and this time read_key plays it.
  input_reset();
  memhost_text("k");
  EXPECT_EQ(read_key(), 'x');
  EXPECT_EQ(read_key(), 'y');
  EXPECT_EQ(read_key(), 'k');
}

TEST_P(EventsTest, BothSourcesShareOnePlayingPosition) {
  key_macros[1] = macro_abc;
  set_key_filter(expand_key_macro);
  // Whichever function meets the function key starts the macro, and the other goes on from the
  // next character, so nothing is repeated or lost.
  memhost_keycode(0x3B00);
  EventRecord ev{};
  EXPECT_EQ(get_event(&ev, 0), 'a');
  EXPECT_EQ(read_key(), 'b');
  EXPECT_EQ(get_event(&ev, 0), 'c');
  memhost_keycode(0x3B00);
  EXPECT_EQ(read_key(), 'a');
  EXPECT_EQ(get_event(&ev, 0), 'b');
  EXPECT_EQ(read_key(), 'c');
  EXPECT_EQ(key_waiting(), 0);
}

TEST_P(EventsTest, ReadKeyPassesMouseCodesAndGetEventNotesScreenChanges) {
  click(3, 3);
  memhost_text("q");
  // read_key fills no event record, so a click shows up only as its codes.
  for (int code : click_codes()) EXPECT_EQ(read_key(), code);
  EXPECT_EQ(read_key(), 'q');

  memhost_resize(100, 30);
  memhost_text("r");
  std::vector<EventRecord> ev;
  // A screen change takes one get_event call and returns 0 as its code, so callers have to look at
  // the kind.
  EXPECT_EQ(get_codes(2, 0, &ev), (std::vector<int>{0, 'r'}));
  EXPECT_EQ(ev[0].kind, EVENT_SCREEN);
  EXPECT_EQ(screen_changed, 1);
}

TEST_P(EventsTest, WithoutAFilterKeysPassUnchanged) {
  // A filled slot alone does nothing: without the filter F1 arrives as its plain code.
  key_macros[1] = macro_abc;
  memhost_keycode(0x3B00);
  EXPECT_EQ(get_codes(1), (std::vector<int>{0x3B00}));
  show_cursor(1);
  EXPECT_TRUE(cursor().visible);
  show_cursor(0);
  EXPECT_FALSE(cursor().visible);
}

}  // namespace
