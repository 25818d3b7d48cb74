// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "savefile/save_file.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

// What the window would say in a box, said on standard error with the
// save's path, for the commands run without a window.
class ConsoleHost : public savefile::SaveFileHost {
public:
    explicit ConsoleHost(std::string path) : m_path(std::move(path)) {}

    void ShowMessage(std::string_view text, const std::optional<std::string>&) override
    {
        Say(text);
        m_said = true;
    }
    std::optional<savefile::ResetValues> TakeResetValues() override { return m_values; }

    void Say(std::string_view text) const
    {
        std::fprintf(stderr, "lanternmoss: %s: %.*s\n", m_path.c_str(), int(text.size()), text.data());
    }
    void SetValues(savefile::ResetValues values) { m_values = std::move(values); }
    bool Said() const { return m_said; }

private:
    std::string m_path;
    bool m_said = false;
    std::optional<savefile::ResetValues> m_values;
};
