#!/usr/bin/env python3
"""Adds braces around the single-statement bodies of if/else/for/while in clang-formatted C++.

The repository's .clang-tidy asks for them (readability-braces-around-statements), but Debian's clang-tidy 14 cannot
parse this code base with libstdc++ 12 in C++23 mode and crashes on that check, so this reads the layout instead:
clang-format's indentation tells where a body ends. With --check it only reports, and exits 1 when a body lacks braces.
"""
import re, sys

def strip_code(line, state):
    """Returns the line's code with strings, chars and comments blanked; state tracks block comments."""
    out = []
    i = 0
    n = len(line)
    while i < n:
        if state['block']:
            j = line.find('*/', i)
            if j < 0:
                return ''.join(out)
            state['block'] = False
            i = j + 2
            continue
        c = line[i]
        if line.startswith('//', i):
            break
        if line.startswith('/*', i):
            state['block'] = True
            i += 2
            continue
        if c == 'R' and line.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', line[i:])
            if m:
                end = line.find(')' + m.group(1) + '"', i)
                if end >= 0:
                    out.append('""')
                    i = end + len(m.group(1)) + 2
                    continue
        if c in '"\'':
            q = c
            j = i + 1
            while j < n and line[j] != q:
                j += 2 if line[j] == '\\' else 1
            out.append(q + q)
            i = j + 1
            continue
        out.append(c)
        i += 1
    return ''.join(out)

HEAD = re.compile(r'^(\s*)(\}\s*)?(if\s*\(|if constexpr\s*\(|else if\s*\(|else if constexpr\s*\(|for\s*\(|while\s*\(|else\b)')

def indent_of(s):
    return len(s) - len(s.lstrip(' '))

def fix(lines):
    codes = []
    state = {'block': False}
    for l in lines:
        codes.append(strip_code(l, state))
    i = 0
    while i < len(lines):
        m = HEAD.match(codes[i])
        if not m or codes[i].lstrip().startswith('} while'):
            i += 1
            continue
        ind = len(m.group(1))
        # find end of the header: parens balanced
        depth = 0
        j = i
        start_col = m.end(0) - 1 if m.group(3).endswith('(') else None
        if start_col is None:
            # plain else
            hdr_end_line, hdr_end_col = i, m.end(0)
        else:
            col = start_col
            found = False
            while j < len(lines) and not found:
                code = codes[j]
                k = col if j == i else 0
                while k < len(code):
                    ch = code[k]
                    if ch in '([{':
                        depth += 1
                    elif ch in ')]}':
                        depth -= 1
                        if depth == 0:
                            found = True
                            hdr_end_line, hdr_end_col = j, k + 1
                            break
                    k += 1
                if not found:
                    j += 1
            if not found:
                i += 1
                continue
        rest = codes[hdr_end_line][hdr_end_col:].strip()
        if rest.startswith('{'):
            i += 1
            continue
        if rest == ';':
            i += 1
            continue
        if rest:
            if m.group(3).startswith('while') and rest == ';':
                i += 1
                continue
            # single-line body: `if (x) stmt;`
            if not rest.endswith(';'):
                i += 1
                continue
            raw = lines[hdr_end_line]
            body = raw[hdr_end_col:].strip()
            head = raw[:hdr_end_col].rstrip()
            lines[hdr_end_line:hdr_end_line + 1] = [head + ' {', ' ' * (ind + 4) + body, ' ' * ind + '}']
            codes[hdr_end_line:hdr_end_line + 1] = [head + ' {', ' ' * (ind + 4) + 'x;', ' ' * ind + '}']
            return True
        # body: following lines indented deeper than the header
        b = hdr_end_line + 1
        e = b
        while e < len(lines) and (lines[e].strip() == '' or indent_of(lines[e]) > ind):
            e += 1
        while e > b and lines[e - 1].strip() == '':
            e -= 1
        if e == b:
            i += 1
            continue
        lines[hdr_end_line] = lines[hdr_end_line].rstrip() + ' {'
        closing = ' ' * ind + '}'
        if e < len(lines) and indent_of(lines[e]) == ind and re.match(r'\s*else\b', lines[e]):
            lines[e] = closing + ' ' + lines[e].lstrip()
        else:
            lines.insert(e, closing)
        return True
    return False

def main(argv):
    check = argv and argv[0] == '--check'
    paths = argv[1:] if check else argv
    unbraced = 0
    for path in paths:
        with open(path) as f:
            lines = f.read().split('\n')
        count = 0
        while fix(lines):
            count += 1
            if count > 5000:
                raise SystemExit('loop in ' + path)
        if not count:
            continue
        unbraced += count
        if check:
            print(f'{path}: {count} statement(s) without braces (scripts/braces.py {path} adds them)')
        else:
            with open(path, 'w') as f:
                f.write('\n'.join(lines))
            print(path, count)
    return 1 if check and unbraced else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
