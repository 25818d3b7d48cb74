# SPDX-FileCopyrightText: 2026 The Lanternmoss developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Debian's hardening flags for every target: stack protector,
# _FORTIFY_SOURCE, PIE, and -z relro -z now. They come from dpkg-buildflags
# where it is installed, so a plain build and the package use the same ones;
# elsewhere the same flags are given by hand. Stack clash protection, which
# newer dpkg-buildflags add as well, is added here for every build.
# (Control-flow protection is not: Debian 12's C start-up files carry no
# CET marks, so no program linked here can be marked as using it.)
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${DPKG_BUILDFLAGS} --get ${kind}
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE flags
            OUTPUT_STRIP_TRAILING_WHITESPACE
            COMMAND_ERROR_IS_FATAL ANY)
        separate_arguments(LM_${kind} UNIX_COMMAND "${flags}")
    endforeach()
else()
    set(LM_CPPFLAGS -D_FORTIFY_SOURCE=2)
    set(LM_CXXFLAGS -fstack-protector-strong -Wformat -Werror=format-security)
    set(LM_LDFLAGS -Wl,-z,relro -Wl,-z,now)
endif()
list(APPEND LM_CXXFLAGS -fstack-clash-protection)
list(REMOVE_DUPLICATES LM_CXXFLAGS)
add_compile_options(${LM_CPPFLAGS} ${LM_CXXFLAGS})
add_link_options(${LM_LDFLAGS})

include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
