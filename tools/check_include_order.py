#!/usr/bin/env python3
"""Checks that every library's sources include only headers of lower-ranked
libraries (or their own).

Reads the table the configure step writes (build/libraries.txt: one line per
library with its name, rank, folder and sources) and scans each library's
sources, the headers beside them and the folder's headers without a source.
Every `#include "..."` that names a header of a library of the same or a
higher rank is printed as "file:line: ..." and makes the exit status 1.
Includes in comments and string literals, and `<...>` includes, are ignored.
"""
import os
import re
import sys

_DIRECTIVE = re.compile(r'[ \t]*include[ \t]*"([^"\n]+)"')


def quoted_includes(text):
    """(line, path) of each #include "..." outside comments and literals."""
    found = []
    i, n, line = 0, len(text), 1
    line_start = True  # only blanks since the last newline
    while i < n:
        c = text[i]
        if c == '\n':
            line += 1
            line_start = True
            i += 1
            continue
        if c in ' \t\r\f\v':
            i += 1
            continue
        if text.startswith('//', i):
            end = text.find('\n', i)
            i = n if end < 0 else end
            continue
        if text.startswith('/*', i):
            end = text.find('*/', i + 2)
            end = n if end < 0 else end + 2
            line += text.count('\n', i, end)
            i = end
            line_start = False
            continue
        if c == '#' and line_start:
            match = _DIRECTIVE.match(text, i + 1)
            if match:
                found.append((line, match.group(1)))
                i = match.end()
            else:
                i += 1
            line_start = False
            continue
        line_start = False
        raw = re.match(r'(?:u8|[uUL])?R"([^()\\\s]{0,16})\(', text[i:i + 24])
        if raw:
            close = ')' + raw.group(1) + '"'
            end = text.find(close, i + raw.end())
            end = n if end < 0 else end + len(close)
            line += text.count('\n', i, end)
            i = end
            continue
        if c in '"\'':
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            i = j + 1
            continue
        i += 1
    return found


class Libraries:
    """Which library owns each header and source of the table."""

    def __init__(self, root, table_lines):
        self.root = os.path.realpath(root)
        self.rank = {}
        self.owner = {}        # real path of a source or of the header beside it -> library
        self.folders = {}      # real folder -> libraries with a source in it
        self.sources = {}      # library -> its source paths
        self.header_owner = {} # headers without a source, once placed
        for entry in table_lines:
            entry = entry.rstrip('\n')
            if not entry:
                continue
            name, rank, folder, sources = entry.split('\t')
            self.rank[name] = int(rank)
            paths = []
            for source in sources.split(';'):
                if not source:
                    continue
                path = os.path.realpath(os.path.join(folder, source))
                paths.append(path)
                self.owner[path] = name
                self.owner.setdefault(os.path.splitext(path)[0] + '.h', name)
                self.folders.setdefault(os.path.dirname(path), set()).add(name)
            self.sources[name] = paths

    def owner_of(self, path, visiting=()):
        """The library a file belongs to, or None. A header without a source
        belongs to the library of the unit its name extends (eX_Local.h: eX),
        else to the lowest-ranked library with a source in its folder that
        stands above everything the header includes."""
        if path in self.owner:
            return self.owner[path]
        if path in self.header_owner:
            return self.header_owner[path]
        folder, base = os.path.split(os.path.splitext(path)[0])
        if '_' in base:
            unit = os.path.join(folder, base.rsplit('_', 1)[0]) + '.h'
            if unit in self.owner:
                return self.owner[unit]
        libraries = sorted(self.folders.get(folder, ()), key=lambda name: (self.rank[name], name))
        if not libraries or path in visiting:
            return libraries[0] if libraries else None
        needs = set()
        with open(path, encoding='utf-8', errors='replace') as handle:
            for _, included in quoted_includes(handle.read()):
                target = self.resolve(path, included)
                other = self.owner_of(target, visiting + (path,)) if target else None
                if other is not None:
                    needs.add(other)
        chosen = next((name for name in libraries
                       if all(other == name or self.rank[other] < self.rank[name] for other in needs)),
                      libraries[-1])
        self.header_owner[path] = chosen
        return chosen

    def files_of(self, name):
        files = []
        for source in self.sources[name]:
            files.append(source)
            header = os.path.splitext(source)[0] + '.h'
            if os.path.isfile(header) and self.owner.get(header) == name:
                files.append(header)
        for folder, owners in self.folders.items():
            if name not in owners:
                continue
            for entry in sorted(os.listdir(folder)):
                path = os.path.join(folder, entry)
                if entry.endswith('.h') and path not in self.owner and self.owner_of(path) == name:
                    files.append(path)
        return sorted(set(files))

    def resolve(self, including, included):
        for base in (self.root, os.path.dirname(including)):
            path = os.path.realpath(os.path.join(base, included))
            if os.path.isfile(path):
                return path
        return None


def violations(libraries):
    out = []
    for name in sorted(libraries.sources, key=lambda n: (libraries.rank[n], n)):
        own = libraries.rank[name]
        for path in libraries.files_of(name):
            with open(path, encoding='utf-8', errors='replace') as handle:
                text = handle.read()
            for line, included in quoted_includes(text):
                target = libraries.resolve(path, included)
                other = libraries.owner_of(target) if target else None
                if other is None or other == name or libraries.rank[other] < own:
                    continue
                shown = os.path.relpath(path, libraries.root)
                out.append(f'{shown}:{line}: {name} (rank {own}) includes "{included}" of '
                           f'{other} (rank {libraries.rank[other]}), which is not below it')
    return out


def main(argv):
    if len(argv) != 3:
        print('usage: check_include_order.py SOURCE_ROOT LIBRARY_TABLE', file=sys.stderr)
        return 2
    with open(argv[2], encoding='utf-8') as table:
        libraries = Libraries(argv[1], table.readlines())
    found = violations(libraries)
    for entry in found:
        print(entry)
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
