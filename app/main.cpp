// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/reseed_app.h"

#include <csignal>

int main(int argc, char* argv[])
{
    // An exceeded file-size limit must fail the write and be reported, not kill us.
    std::signal(SIGXFSZ, SIG_IGN);

    CReseedApp app(argc, argv);
    return app.InitInstance();
}
