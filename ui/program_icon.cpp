// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/program_icon.h"

#include "res/icon_pixels.h"

#include <QImage>
#include <QPixmap>

namespace {

// The pixels are compiled in as Qt keeps them, so nothing is decoded.
template <int size> QPixmap IconPixmap(const unsigned int (&pixels)[size * size])
{
    return QPixmap::fromImage(
        QImage(reinterpret_cast<const uchar*>(pixels), size, size, size * 4, QImage::Format_ARGB32));
}

}  // namespace

QIcon ProgramIcon()
{
    QIcon icon;
    icon.addPixmap(IconPixmap<16>(kIcon16));
    icon.addPixmap(IconPixmap<32>(kIcon32));
    icon.addPixmap(IconPixmap<64>(kIcon64));
    return icon;
}
