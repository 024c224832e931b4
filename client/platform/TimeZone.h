#pragma once

// Names the local time zone in TZ when nothing does. Without TZ the C library checks
// /etc/localtime again at every local-time conversion, and reading a date-time column turns each
// row's value into local time: a large outline spent a fifth of its time in those checks.
// The price is that a change of the machine's zone shows after a restart of the program.
// Call before any thread starts (it sets the environment).
void pinLocalTimeZone();
