// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Standard output as a script sees it: what could not be written in full
// (a full disk, a closed stream, a reader gone) is a failure it must learn of.

#include <QByteArray>

// Puts /dev/null where standard input, output or error is closed, so that
// no file the program opens takes one of their numbers and receives what is
// meant for them. Standard output found closed stays a failure to write to.
// Call first thing.
void GuardStandardStreams();

// Writes the text whole to standard output and flushes it. On failure, says
// "write error" and why on standard error and returns false.
bool WriteStandardOutput(const QByteArray& text);
