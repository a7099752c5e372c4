#!/usr/bin/env python3
"""The include-order scanner on small trees: three libraries, low (rank 0),
high and peer (both rank 1), each a folder with one unit; each case writes
one file of low or high and expects the lines the scanner reports."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import check_include_order as scanner  # noqa: E402

# (case, file written, its text, the reports expected as (file:line, included library))
CASES = [
    ('upward include refused', 'low/a.cpp', '#include "low/a.h"\n#include "high/b.h"\n',
     [('low/a.cpp:2', 'high')]),
    ('same rank refused', 'high/b.cpp', '#include "peer/c.h"\n', [('high/b.cpp:1', 'peer')]),
    ('downward and own accepted', 'high/b.cpp', '#include "high/b.h"\n  #  include "low/a.h"\n', []),
    ('a header beside its unit is checked', 'low/a.h', '#pragma once\n\n#include "peer/c.h"\n',
     [('low/a.h:3', 'peer')]),
    ('system header ignored', 'low/a.cpp', '#include <high/b.h>\n#include <vector>\n', []),
    ('line comment ignored', 'low/a.cpp', '// #include "high/b.h"\nint x; // #include "high/b.h"\n', []),
    ('block comment ignored', 'low/a.cpp', '/*\n#include "high/b.h"\n*/\n#include "high/b.h"\n',
     [('low/a.cpp:4', 'high')]),
    ('string ignored', 'low/a.cpp', 'const char* s = "#include \\"high/b.h\\"";\n', []),
    ('raw string over lines ignored', 'low/a.cpp', 'auto s = R"x(\n#include "high/b.h"\n)x";\n#include "high/b.h"\n',
     [('low/a.cpp:4', 'high')]),
    ('unknown header ignored', 'low/a.cpp', '#include "nowhere/z.h"\n', []),
    ('a header without a unit belongs to its unit\'s library', 'high/b_Local.h', '#pragma once\n',
     []),
]


def make_tree(root):
    table = []
    for name, rank, unit in (('low', 0, 'a'), ('high', 1, 'b'), ('peer', 1, 'c')):
        os.makedirs(os.path.join(root, name))
        for ext in ('.cpp', '.h'):
            with open(os.path.join(root, name, unit + ext), 'w') as f:
                f.write('')
        table.append(f'{name}\t{rank}\t{os.path.join(root, name)}\t{unit}.cpp\n')
    return table


def reports(root, table):
    found = scanner.violations(scanner.Libraries(root, table))
    out = []
    for line in found:
        where = line.split(': ', 1)[0]
        included = line.split(' of ', 1)[1].split(' ', 1)[0]
        out.append((where, included))
    return out


class Scanner(unittest.TestCase):
    def test_cases(self):
        for case, path, text, expected in CASES:
            with self.subTest(case), tempfile.TemporaryDirectory() as root:
                table = make_tree(root)
                with open(os.path.join(root, path), 'w') as f:
                    f.write(text)
                self.assertEqual(reports(root, table), expected)

    def test_local_header_is_checked_as_its_units(self):
        # low/a_Local.h belongs to low, so its upward include is low's.
        with tempfile.TemporaryDirectory() as root:
            table = make_tree(root)
            with open(os.path.join(root, 'low', 'a_Local.h'), 'w') as f:
                f.write('#include "high/b.h"\n')
            self.assertEqual(reports(root, table), [('low/a_Local.h:1', 'high')])

    def test_lone_header_joins_the_lowest_library_its_includes_allow(self):
        # A folder shared by low and high: a header without a unit that includes
        # peer (rank 1) cannot be low's, so it is high's, and peer is high's equal.
        with tempfile.TemporaryDirectory() as root:
            table = make_tree(root)
            with open(os.path.join(root, 'low', 'b2.cpp'), 'w') as f:
                f.write('')
            table.append(f'high2\t2\t{os.path.join(root, "low")}\tb2.cpp\n')
            with open(os.path.join(root, 'low', 'shared.h'), 'w') as f:
                f.write('#include "peer/c.h"\n')
            with open(os.path.join(root, 'low', 'plain.h'), 'w') as f:
                f.write('#include "low/a.h"\n')
            libraries = scanner.Libraries(root, table)
            self.assertEqual(libraries.owner_of(os.path.realpath(os.path.join(root, 'low', 'shared.h'))), 'high2')
            self.assertEqual(libraries.owner_of(os.path.realpath(os.path.join(root, 'low', 'plain.h'))), 'low')
            self.assertEqual(reports(root, table), [])

    def test_exit_status_and_one_line_per_include(self):
        with tempfile.TemporaryDirectory() as root:
            table = make_tree(root)
            with open(os.path.join(root, 'low', 'a.cpp'), 'w') as f:
                f.write('#include "high/b.h"\n#include "peer/c.h"\n')
            path = os.path.join(root, 'libraries.txt')
            with open(path, 'w') as f:
                f.writelines(table)
            self.assertEqual(scanner.main(['check', root, path]), 1)
            with open(os.path.join(root, 'low', 'a.cpp'), 'w') as f:
                f.write('#include "low/a.h"\n')
            self.assertEqual(scanner.main(['check', root, path]), 0)


if __name__ == '__main__':
    unittest.main()
