// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Qt's file chooser reads folders on a thread of its own and, when it is
// destroyed and at exit, waits for that thread. A thread waiting on a mount
// whose server has stopped never comes back, so before anything would wait
// for it we ask whether one of our threads is stuck in the kernel.

// Whether a thread of this process is waiting for a file system's answer
// about a name or a folder.
bool AnyThreadStuckInKernel();
