#pragma once

// How long a test waits for something it can see happen (a future finished,
// a signal, a request served, a page shown) before it counts the event as
// never coming. Minutes: a busy machine may hold an event back for tens of
// seconds, and a wait ends as soon as its event comes, so only a lost event
// pays the whole time. A time that is itself the behaviour under test is not
// one of these.
constexpr int kEventPatienceMs = 2 * 60 * 1000;
