#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Lanternmoss developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""Every state a power cut can leave on disk, opened with the program.

Each operation runs once under strace in a private home. Its system calls are
replayed on a model of the disk in which
  - data written to a file since its last fsync or fdatasync may be lost, in
    any subset of the writes and in 512-byte pieces within a write;
  - a name made, linked, renamed or removed (a new folder's own name in its
    parent too) may be lost until its folder is synced;
  - nothing synced is ever lost.
After each call, the states that call can leave are built in place (the save
keeps its inode and birth time, so the program's journals still name it) and
checked: `lanternmoss --show` leaves the save byte for byte as it was before
or after the operation, every backup is whole, the backups list reads, and the
next operation succeeds. Where more than --subsets states are possible after
one call, a fixed-seed sample of them is checked.

usage: power_cuts.py --program LANTERNMOSS --remember REMEMBER_TOOL
                     [--subsets N] [--jobs N] [--keep DIR] [OPERATION...]
Exit status 0 when every state opens to before or after, 1 otherwise.
"""

import argparse
import hashlib
import multiprocessing
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

SECTOR = 512
TRACED = ("openat,open,creat,mkdir,mkdirat,rename,renameat,renameat2,link,linkat,unlink,unlinkat,rmdir,"
          "symlink,symlinkat,write,pwrite64,writev,pwritev,pwritev2,ftruncate,truncate,fallocate,"
          "copy_file_range,sendfile,fsync,fdatasync,sync_file_range,syncfs,sync,close,lseek,read,pread64,"
          "dup,dup2,dup3,fcntl")
# Calls that change files in ways the model does not follow: seeing one on
# our files stops the run rather than miss a state.
UNMODELLED = {"symlink", "symlinkat", "writev", "pwritev", "pwritev2", "truncate", "fallocate", "sendfile",
              "sync_file_range"}


# ---------------------------------------------------------------------------
# The save and the operations

def make_save(length, name=b"Bob", seed=0x01020304):
    data = bytearray((0xA5 ^ (i * 7)) & 0xFF for i in range(length))
    data[0:3] = b"MSD"
    data[1383:1383 + 14] = (name + b"\0" * 14)[:14]
    data[1600:1604] = seed.to_bytes(4, "little")
    return bytes(data)


class Operation:
    """One operation: what is set up before it, and its command line."""

    def __init__(self, name, save_length, prepare, command):
        self.name = name
        self.save_length = save_length
        self.prepare = prepare  # (env, root, program, remember) -> None, run before recording
        self.command = command  # (root, program, remember) -> argv


def run(argv, env, check=True):
    result = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    if check and result.returncode != 0:
        raise RuntimeError(f"{argv} exited {result.returncode}: {result.stderr.decode(errors='replace')}")
    return result


def reset_argv(root, program, remember=None, seed=7, name="Crashed"):
    return [program, "--reset", "--seed", str(seed), "--name", name, os.path.join(root, "Game00.sav")]


def nothing(env, root, program, remember):
    pass


def twenty_copies(env, root, program, remember):
    for i in range(20):
        run(reset_argv(root, program, seed=100 + i, name=f"Kept{i}"), env)


def longer_copy(env, root, program, remember):
    save = os.path.join(root, "Game00.sav")
    run(reset_argv(root, program, seed=11, name="Long"), env)
    with open(save, "r+b") as f:  # the save shrinks in place; the copy keeps 20,000 bytes
        f.truncate(17028)


def shorter_copy(env, root, program, remember):
    run(reset_argv(root, program, seed=11, name="Short"), env)  # grows the 1,700-byte save


def remembered_save(env, root, program, remember):
    other = os.path.join(root, "Other.sav")
    with open(other, "wb") as f:
        f.write(make_save(17028, b"Other"))
    run([remember, other], env)


OPERATIONS = {
    "reset-fresh-account": Operation("reset-fresh-account", 17028, nothing, reset_argv),
    "reset-pruning": Operation("reset-pruning", 17028, twenty_copies, reset_argv),
    "reset-short-save": Operation("reset-short-save", 1700, nothing, reset_argv),
    "restore-longer": Operation("restore-longer", 20000, longer_copy,
                                lambda root, program, remember: [program, "--restore", "1",
                                                                 os.path.join(root, "Game00.sav")]),
    "restore-shorter": Operation("restore-shorter", 1700, shorter_copy,
                                 lambda root, program, remember: [program, "--restore", "1",
                                                                  os.path.join(root, "Game00.sav")]),
    "settings-write": Operation("settings-write", 17028, remembered_save,
                                lambda root, program, remember: [remember, os.path.join(root, "Game00.sav")]),
}


# ---------------------------------------------------------------------------
# Reading the trace

LINE = re.compile(rb"^(\d+) +(?:<\.\.\. (\w+) resumed>|(\w+)\()(.*)$")
HEX = re.compile(rb"\\x([0-9a-f]{2})")


def unhex(text):
    return bytes(int(m, 16) for m in HEX.findall(text))


def split_args(text):
    """The top-level arguments of a call, and what follows its closing parenthesis."""
    args, depth, start, i, quoted = [], 0, 0, 0, False
    while i < len(text):
        c = text[i:i + 1]
        if quoted:
            if c == b"\\":
                i += 1
            elif c == b'"':
                quoted = False
        elif c == b'"':
            quoted = True
        elif c in (b"[", b"{", b"<", b"("):
            depth += 1
        elif c in (b"]", b"}", b">"):
            depth -= 1
        elif c == b")":
            if depth == 0:
                args.append(text[start:i].strip())
                return [a for a in args if a], text[i + 1:]
            depth -= 1
        elif c == b"," and depth == 0:
            args.append(text[start:i].strip())
            start = i + 1
        i += 1
    raise ValueError(f"unparsed call: {text[:200]!r}")


class Call:
    def __init__(self, name, args, result, result_path):
        self.name, self.args, self.result, self.result_path = name, args, result, result_path


def parse_trace(path):
    unfinished = {}  # pid -> the start of a call another thread interrupted
    calls = []
    with open(path, "rb") as f:
        for raw in f:
            raw = raw.rstrip(b"\n")
            if b"+++ exited" in raw or b"--- SIG" in raw or b"+++ killed" in raw:
                continue
            m = LINE.match(raw)
            if not m:
                raise ValueError(f"unparsed line: {raw[:200]!r}")
            pid, resumed, name, rest = m.groups()
            if resumed:
                name, rest = resumed, unfinished.pop(pid) + rest
            if rest.endswith(b"<unfinished ...>"):
                unfinished[pid] = rest[:-len(b"<unfinished ...>")]
                continue
            calls.append(to_call(name.decode(), rest))
    return calls


def to_call(name, rest):
    args, tail = split_args(rest)
    m = re.match(rb"\s*=\s*(-?\d+|\?)(<([^>]*)>)?", tail)
    result = int(m.group(1)) if m and m.group(1) != b"?" else -1
    result_path = unhex(m.group(3)) if m and m.group(3) is not None else None
    return Call(name, args, result, result_path)


def fd_of(arg):
    """The descriptor number and the path strace gave for it."""
    m = re.match(rb"^(-?\d+|AT_FDCWD)(?:<([^>]*)>)?", arg)
    number = -100 if m.group(1) == b"AT_FDCWD" else int(m.group(1))
    return number, unhex(m.group(2)) if m.group(2) is not None else None


def string_of(arg):
    return unhex(arg) if arg.startswith(b'"') else None


def number_in(arg):
    m = re.search(rb"-?\d+", arg)
    return int(m.group(0)) if m else None


# ---------------------------------------------------------------------------
# The disk model

class Unit:
    """One piece of change that a power cut may keep or lose."""

    def __init__(self, index, kind, **fields):
        self.index, self.kind = index, kind  # kind: data, size, add, remove, rename
        self.__dict__.update(fields)
        self.durable_at = None  # index of the call after which it can no longer be lost


class Model:
    def __init__(self, root):
        self.root = root.encode()
        self.next_inode = 0
        self.kind = {}  # inode -> "f" or "d"
        self.initial_data = {}  # inode -> bytes
        self.initial_names = {}  # folder inode -> {name: inode}
        self.current_names = {}
        self.current_data = {}
        self.units = []
        self.fds = {}  # number -> inode, or None outside the root
        self.positions = {}
        self.unsynced = {}  # inode -> units not yet made durable
        self.modes = {}
        self.root_inode = self.scan()

    def new_inode(self, kind):
        self.next_inode += 1
        self.kind[self.next_inode] = kind
        if kind == "d":
            self.initial_names[self.next_inode] = {}
            self.current_names[self.next_inode] = {}
        else:
            self.initial_data[self.next_inode] = b""
            self.current_data[self.next_inode] = bytearray()
        self.unsynced[self.next_inode] = []
        return self.next_inode

    def scan(self):
        def walk(path):
            st = os.lstat(path)
            inode = self.new_inode("d" if os.path.isdir(path) else "f")
            self.modes[inode] = st.st_mode & 0o7777
            if self.kind[inode] == "d":
                for entry in sorted(os.listdir(path)):
                    child = walk(os.path.join(path, entry))
                    self.initial_names[inode][entry] = child
                    self.current_names[inode][entry] = child
            else:
                with open(path, "rb") as f:
                    self.initial_data[inode] = f.read()
                self.current_data[inode] = bytearray(self.initial_data[inode])
            return inode
        return walk(self.root)

    # Paths

    def split(self, path):
        """The components of an absolute path below the root, or None outside it."""
        path = os.path.normpath(path)
        if path == self.root:
            return []
        if not path.startswith(self.root + b"/"):
            return None
        return path[len(self.root) + 1:].split(b"/")

    def lookup(self, path):
        parts = self.split(path)
        if parts is None:
            return None
        inode = self.root_inode
        for part in parts:
            inode = self.current_names.get(inode, {}).get(part)
            if inode is None:
                return None
        return inode

    def parent_and_name(self, path):
        parent = self.lookup(os.path.dirname(os.path.normpath(path)))
        return parent, os.path.basename(os.path.normpath(path))

    def full_path(self, dirfd_arg, path_arg):
        path = string_of(path_arg)
        if path.startswith(b"/"):
            return path
        number, base = fd_of(dirfd_arg)
        return os.path.join(base, path)

    # Changes

    def add_unit(self, index, kind, inodes, **fields):
        unit = Unit(index, kind, **fields)
        self.units.append(unit)
        unit.waiting = set(inodes)
        for inode in inodes:
            self.unsynced[inode].append(unit)
        return unit

    def sync(self, index, inode):
        for unit in list(self.unsynced[inode]):
            if unit.kind in ("data", "size") or self.kind[inode] == "d":
                unit.waiting.discard(inode)
                self.unsynced[inode].remove(unit)
                if not unit.waiting:
                    unit.durable_at = index

    def write(self, index, inode, offset, data):
        if inode is None or not data:
            return
        current = self.current_data[inode]
        # In 512-byte pieces of the file: each may reach the disk or not.
        at = offset
        while at < offset + len(data):
            end = min(offset + len(data), (at // SECTOR + 1) * SECTOR)
            self.add_unit(index, "data", [inode], inode=inode, offset=at, data=data[at - offset:end - offset])
            at = end
        if len(current) < offset + len(data):
            current.extend(b"\0" * (offset + len(data) - len(current)))
        current[offset:offset + len(data)] = data

    def resize(self, index, inode, size):
        if inode is None:
            return
        self.add_unit(index, "size", [inode], inode=inode, size=size)
        current = self.current_data[inode]
        del current[size:]
        current.extend(b"\0" * (size - len(current)))

    def add_name(self, index, folder, name, inode):
        self.add_unit(index, "add", [folder], folder=folder, name=name, inode=inode)
        self.current_names[folder][name] = inode

    def remove_name(self, index, folder, name):
        inode = self.current_names[folder].pop(name)
        self.add_unit(index, "remove", [folder], folder=folder, name=name, inode=inode)

    def rename(self, index, source, source_name, target, target_name):
        inode = self.current_names[source].pop(source_name)
        self.add_unit(index, "rename", {source, target}, folder=source, name=source_name, target=target,
                      target_name=target_name, inode=inode)
        self.current_names[target][target_name] = inode

    def apply(self, index, call):
        name, args = call.name, call.args
        if call.result < 0 and name not in ("close",):
            return
        if name in UNMODELLED:
            named = [unhex(arg) for arg in args if arg.startswith(b'"') or b"<" in arg]
            if any(self.split(path.split(b"(deleted)")[0]) is not None for path in named if path.startswith(b"/")):
                raise RuntimeError(f"{name} on our files is not modelled")
            return
        if name in ("openat", "open", "creat"):
            if name == "openat":
                path, flags = self.full_path(args[0], args[1]), args[2]
            else:
                path, flags = string_of(args[0]), args[1] if name == "open" else b"O_CREAT|O_WRONLY|O_TRUNC"
            self.open(index, call.result, path, flags)
        elif name in ("mkdir", "mkdirat"):
            path = string_of(args[0]) if name == "mkdir" else self.full_path(args[0], args[1])
            if self.split(path) is not None:
                folder, entry = self.parent_and_name(path)
                self.add_name(index, folder, entry, self.new_inode("d"))
        elif name in ("unlink", "unlinkat", "rmdir"):
            path = string_of(args[0]) if name != "unlinkat" else self.full_path(args[0], args[1])
            if self.split(path) is not None:
                folder, entry = self.parent_and_name(path)
                self.remove_name(index, folder, entry)
        elif name in ("rename", "renameat", "renameat2"):
            if name == "rename":
                source, target = string_of(args[0]), string_of(args[1])
            else:
                source, target = self.full_path(args[0], args[1]), self.full_path(args[2], args[3])
            if self.split(source) is not None:
                (sf, sn), (tf, tn) = self.parent_and_name(source), self.parent_and_name(target)
                self.rename(index, sf, sn, tf, tn)
        elif name in ("link", "linkat"):
            if name == "link":
                source, target = string_of(args[0]), string_of(args[1])
            else:
                source, target = self.full_path(args[0], args[1]), self.full_path(args[2], args[3])
            m = re.match(rb"^/proc/(self|\d+)/fd/(\d+)$", source)
            inode = self.fds.get(int(m.group(2))) if m else self.lookup(source)
            if self.split(target) is not None:
                folder, entry = self.parent_and_name(target)
                self.add_name(index, folder, entry, inode)
        elif name in ("write", "pwrite64"):
            number, _ = fd_of(args[0])
            data = unhex(args[1])[:call.result]
            offset = number_in(args[3]) if name == "pwrite64" else self.positions.get(number, 0)
            self.write(index, self.fds.get(number), offset, data)
            if name == "write":
                self.positions[number] = offset + call.result
        elif name in ("read",):
            number, _ = fd_of(args[0])
            self.positions[number] = self.positions.get(number, 0) + call.result
        elif name == "lseek":
            self.positions[fd_of(args[0])[0]] = call.result
        elif name == "ftruncate":
            self.resize(index, self.fds.get(fd_of(args[0])[0]), number_in(args[1]))
        elif name == "copy_file_range":
            source, target = fd_of(args[0])[0], fd_of(args[2])[0]
            source_at = number_in(args[1]) if args[1] != b"NULL" else self.positions.get(source, 0)
            target_at = number_in(args[3]) if args[3] != b"NULL" else self.positions.get(target, 0)
            source_inode = self.fds.get(source)
            if self.fds.get(target) is not None:
                if source_inode is None:
                    raise RuntimeError("copy_file_range from outside the model")
                data = bytes(self.current_data[source_inode][source_at:source_at + call.result])
                self.write(index, self.fds[target], target_at, data)
            if args[1] == b"NULL":
                self.positions[source] = source_at + call.result
            if args[3] == b"NULL":
                self.positions[target] = target_at + call.result
        elif name in ("fsync", "fdatasync"):
            inode = self.fds.get(fd_of(args[0])[0])
            if inode is not None:
                self.sync(index, inode)
        elif name in ("sync", "syncfs"):
            for inode in list(self.unsynced):
                self.sync(index, inode)
        elif name == "close":
            number = fd_of(args[0])[0]
            self.fds.pop(number, None)
            self.positions.pop(number, None)
        elif name in ("dup", "dup2", "dup3") or (name == "fcntl" and b"F_DUPFD" in args[1]):
            number = fd_of(args[0])[0]
            self.fds[call.result] = self.fds.get(number)
            self.positions[call.result] = self.positions.get(number, 0)

    def open(self, index, number, path, flags):
        inode = None
        if self.split(path) is not None:
            if b"O_TMPFILE" in flags:
                inode = self.new_inode("f")
            else:
                inode = self.lookup(path)
                if inode is None and b"O_CREAT" in flags:
                    folder, entry = self.parent_and_name(path)
                    inode = self.new_inode("f")
                    self.add_name(index, folder, entry, inode)
                elif inode is not None and b"O_TRUNC" in flags and self.current_data.get(inode):
                    self.resize(index, inode, 0)
        self.fds[number] = inode
        self.positions[number] = 0

    # States

    def pending_after(self, index):
        return [u for u in self.units if u.index <= index and (u.durable_at is None or u.durable_at > index)]

    def state(self, index, kept):
        """The disk after a power cut following call `index`: path -> (kind, bytes)."""
        names = {folder: dict(entries) for folder, entries in self.initial_names.items()}
        data = {inode: bytearray(content) for inode, content in self.initial_data.items()}
        for unit in self.units:
            if unit.index > index:
                break
            if unit.durable_at is None or unit.durable_at > index:
                if unit not in kept:
                    continue
            if unit.kind == "data":
                content = data[unit.inode]
                end = unit.offset + len(unit.data)
                if len(content) < end:
                    content.extend(b"\0" * (end - len(content)))
                content[unit.offset:end] = unit.data
            elif unit.kind == "size":
                del data[unit.inode][unit.size:]
                data[unit.inode].extend(b"\0" * (unit.size - len(data[unit.inode])))
            elif unit.kind == "add":
                names[unit.folder][unit.name] = unit.inode
            elif unit.kind == "remove":
                if names[unit.folder].get(unit.name) == unit.inode:
                    del names[unit.folder][unit.name]
            elif unit.kind == "rename":
                if names[unit.folder].get(unit.name) == unit.inode:
                    del names[unit.folder][unit.name]
                names[unit.target][unit.target_name] = unit.inode
        tree = {}

        def walk(inode, path):
            for entry, child in names[inode].items():
                child_path = path + b"/" + entry if path else entry
                if self.kind[child] == "d":
                    tree[child_path] = ("d", None, self.modes.get(child, 0o700))
                    walk(child, child_path)
                else:
                    tree[child_path] = ("f", bytes(data[child]), self.modes.get(child, 0o600))
        walk(self.root_inode, b"")
        return tree


def subsets(units, limit, rng):
    """Which of the pending units a power cut keeps: all choices where there
    are few, else the extremes, each one lost or kept alone, and a sample."""
    if len(units) <= limit.bit_length() - 1:
        for mask in range(1 << len(units)):
            yield frozenset(u for i, u in enumerate(units) if mask >> i & 1)
        return
    everything = frozenset(units)
    yield frozenset()
    yield everything
    for unit in units:
        yield everything - {unit}
        yield frozenset({unit})
    for _ in range(max(0, limit - 2 - 2 * len(units))):
        yield frozenset(u for u in units if rng.random() < 0.5)


# ---------------------------------------------------------------------------
# Building a state on disk and opening it

def environment(root):
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
    env["HOME"] = os.path.join(root, "home")
    env["LC_ALL"] = "C.UTF-8"
    return env


def build(root, tree, save_inode_path):
    """Makes the disk under root hold exactly `tree`, keeping the save's inode."""
    save = save_inode_path
    for entry in os.listdir(root):
        if entry.encode() != save:
            path = os.path.join(root, entry)
            if os.path.isdir(path) and not os.path.islink(path):
                os.chmod(path, 0o700)
                for folder, dirs, _ in os.walk(path):
                    for d in dirs:
                        os.chmod(os.path.join(folder, d), 0o700)
                shutil.rmtree(path)
            else:
                os.unlink(path)
    for path in sorted(tree):
        kind, content, mode = tree[path]
        full = os.path.join(root.encode(), path)
        if kind == "d":
            os.mkdir(full, 0o700)
        elif path == save:
            with open(full, "r+b") as f:
                f.write(content)
                f.truncate(len(content))
        else:
            with open(full, "wb") as f:
                f.write(content)
    for path in sorted(tree, reverse=True):
        kind, content, mode = tree[path]
        os.chmod(os.path.join(root.encode(), path), mode)


def fingerprint(tree):
    digest = hashlib.sha256()
    for path in sorted(tree):
        kind, content, mode = tree[path]
        digest.update(path + b"\0" + kind.encode() + str(mode).encode() + b"\0")
        digest.update(hashlib.sha256(content or b"").digest())
    return digest.digest()


def backups_in(tree):
    return {p: c for p, (k, c, m) in tree.items() if k == "f" and b"/backups/" in p and p.endswith(b".sav")}


class Checker:
    def __init__(self, operation, root, program, remember, before, after):
        self.operation, self.root, self.program, self.remember = operation, root, program, remember
        self.before, self.after = before, after
        self.save = os.path.join(root, "Game00.sav")
        self.env = environment(root)

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def check(self, tree):
        """What is wrong with this state once opened, or None."""
        build(self.root, tree, b"Game00.sav")
        if self.operation.name == "settings-write":
            return self.check_settings(tree)
        shown = run([self.program, "--show", self.save], self.env, check=False)
        if shown.returncode != 0:
            return f"--show exited {shown.returncode}: {shown.stderr.decode(errors='replace').strip()}"
        now = self.read(self.save)
        if now not in (self.before.save, self.after.save):
            return "the save is neither as before nor as after"
        for path, content in backups_in(self.snapshot()).items():
            if content not in (self.before.backups.get(path), self.after.backups.get(path)):
                return f"backup {path.decode()} is not whole"
        listed = run([self.program, "--backups", self.save], self.env, check=False)
        if listed.returncode != 0:
            return f"--backups exited {listed.returncode}: {listed.stderr.decode(errors='replace').strip()}"
        following = run(reset_argv(self.root, self.program, seed=4242, name="Next"), self.env, check=False)
        if following.returncode != 0 or b"name=Next" not in following.stdout:
            return f"the next Reset exited {following.returncode}: {following.stderr.decode(errors='replace').strip()}"
        return None

    def check_settings(self, tree):
        settings = os.path.join(self.root, "home", ".config", "lanternmoss.INI").encode()
        relative = settings[len(self.root) + 1:]
        content = tree.get(relative, ("f", None, 0))[1]
        if content not in (self.before.settings, self.after.settings):
            return "the settings file is neither as before nor as after"
        shown = run([self.program, "--show"], self.env, check=False)
        if shown.returncode != 0:
            return f"--show exited {shown.returncode}: {shown.stderr.decode(errors='replace').strip()}"
        again = run([self.remember, self.save], self.env, check=False)
        if again.returncode != 0 or self.read(settings) != self.after.settings:
            return "the settings could not be written again"
        return None

    def snapshot(self):
        tree = {}
        for folder, dirs, files in os.walk(self.root.encode()):
            for f in files:
                full = os.path.join(folder, f)
                with open(full, "rb") as handle:
                    tree[full[len(self.root) + 1:]] = ("f", handle.read(), 0)
        return tree


class Outcome:
    def __init__(self, save, tree, root):
        self.save = save
        self.backups = backups_in(tree)
        settings = os.path.join(root, "home", ".config", "lanternmoss.INI").encode()[len(root) + 1:]
        self.settings = tree.get(settings, ("f", None, 0))[1]


def check_operation(task):
    name, program, remember, limit, keep = task
    operation = OPERATIONS[name]
    root = os.path.realpath(tempfile.mkdtemp(prefix=f"power-cuts-{name}-", dir=keep))
    os.chmod(root, 0o700)
    try:
        os.mkdir(os.path.join(root, "home"), 0o700)
        save = os.path.join(root, "Game00.sav")
        with open(save, "wb") as f:
            f.write(make_save(operation.save_length))
        env = environment(root)
        operation.prepare(env, root, program, remember)
        os.sync()

        model = Model(root)
        before = Outcome(model.initial_data[model.lookup(save.encode())], model.state(-1, frozenset()), root)
        trace = os.path.join(os.path.dirname(root), os.path.basename(root) + ".trace")
        run(["strace", "-f", "-qq", "-y", "-xx", "-s", "100000000", "-o", trace, "-e", "trace=" + TRACED]
            + operation.command(root, program, remember), env)
        calls = parse_trace(trace)
        os.unlink(trace)
        for index, call in enumerate(calls):
            model.apply(index, call)
        after_tree = model.state(len(calls), frozenset(model.units))
        with open(save, "rb") as f:
            after = Outcome(f.read(), after_tree, root)
        if after.save == before.save and name != "settings-write":
            return name, 0, 0, [f"{name}: the operation changed nothing"]

        checker = Checker(operation, root, program, remember, before, after)
        rng = random.Random(2026)
        seen, built, failures = {}, 0, []
        changing = sorted({u.index for u in model.units} | {u.durable_at for u in model.units
                                                            if u.durable_at is not None})
        for index in changing:
            pending = model.pending_after(index)
            for kept in subsets(pending, limit, rng):
                tree = model.state(index, kept)
                built += 1
                key = fingerprint(tree)
                if key in seen:
                    continue
                problem = checker.check(tree)
                seen[key] = problem
                if problem:
                    lost = sorted(f"{u.kind}@{u.index}" for u in set(pending) - kept)
                    failures.append(f"{name}: power cut after call {index} ({calls[index].name}), "
                                    f"lost {', '.join(lost) or 'nothing'}: {problem}")
        return name, built, len(seen), failures
    finally:
        if keep is None:
            for folder, dirs, _ in os.walk(root):
                for d in dirs:
                    os.chmod(os.path.join(folder, d), 0o700)
            shutil.rmtree(root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--remember", required=True)
    parser.add_argument("--subsets", type=int, default=4096, help="states built at most after one call")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--keep", help="make the private homes here and keep them")
    parser.add_argument("operations", nargs="*", default=list(OPERATIONS))
    options = parser.parse_args()
    if shutil.which("strace") is None:
        print("strace is missing (scripts/install-deps)", file=sys.stderr)
        return 1
    tasks = [(name, os.path.abspath(options.program), os.path.abspath(options.remember), options.subsets,
              options.keep) for name in options.operations]
    with multiprocessing.Pool(min(options.jobs, len(tasks))) as pool:
        results = pool.map(check_operation, tasks)
    failed = False
    for name, built, checked, failures in results:
        print(f"{name}: {built} states built, {checked} different ones opened and checked")
        for failure in failures[:20]:
            print("  FAIL " + failure)
        if len(failures) > 20:
            print(f"  ... and {len(failures) - 20} more")
        failed = failed or bool(failures)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
