#!/usr/bin/env python3
"""Checks every quoted include of src/ and apps/ against the layers in docs/layers.txt.

Usage: check_layers.py [SOURCE_DIR]. Prints each include that crosses a layer the wrong way
(file:line, the two modules, the rule) and exits 1 if there is one; also fails on a rule file
that lists a module below the modules naming it, on a file of no module, on CMake files that
find folders or sources with file(GLOB), on a CMake file adding sources or dependencies to a
target another folder defines, and on a folder's CMakeLists.txt its parent does not add.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_EXT = ('.h', '.hpp', '.cpp', '.cc')


def read_rules(path):
    rules, order, errors = {}, [], []
    with open(path, encoding='utf-8') as f:
        for n, line in enumerate(f, 1):
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            if ':' not in line:
                errors.append(f'{path}:{n}: expected "module: modules it may include"')
                continue
            name, uses = line.split(':', 1)
            name = name.strip()
            deps = uses.split()
            for d in deps:
                if d not in rules:
                    errors.append(f'{path}:{n}: {name} lists {d}, which is not written above it')
            if name in rules:
                errors.append(f'{path}:{n}: {name} is written twice')
            rules[name] = deps
            order.append(name)
    return rules, order, errors


def closure(rules):
    reach = {}
    for name in rules:  # in file order, so every dependency is done already
        r = set()
        for d in rules[name]:
            r.add(d)
            r |= reach.get(d, set())
        reach[name] = r
    return reach


def module_of(rel, modules):
    """The longest module that is a prefix of the path (without extension) `rel`."""
    stem = os.path.splitext(rel)[0]
    best = None
    for m in modules:
        if stem == m or stem.startswith(m + '/') or rel.startswith(m + '/'):
            if best is None or len(m) > len(best):
                best = m
    return best


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))
    rules_path = os.path.join(root, 'docs', 'layers.txt')
    rules, order, errors = read_rules(rules_path)
    reach = closure(rules)
    src = os.path.join(root, 'src')
    for top in ('src', 'apps'):
        base = os.path.join(root, top)
        for d, _, files in os.walk(base):
            for fname in sorted(files):
                path = os.path.join(d, fname)
                rel_root = os.path.relpath(path, root)
                if not fname.endswith(SOURCE_EXT):
                    continue
                rel = os.path.relpath(path, src) if top == 'src' else rel_root
                mine = module_of(rel, rules)
                if mine is None:
                    errors.append(f'{rel_root}: belongs to no module of docs/layers.txt')
                    continue
                with open(path, encoding='utf-8', errors='replace') as f:
                    for n, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        inc = m.group(1)
                        if os.path.exists(os.path.join(src, inc)):
                            target = inc
                        elif os.path.exists(os.path.join(d, inc)):
                            target = os.path.relpath(os.path.join(d, inc), src if top == 'src' else root)
                        else:
                            continue  # a system or generated header
                        theirs = module_of(target, rules)
                        if theirs is None or theirs == mine or theirs in reach[mine]:
                            continue
                        errors.append(f'{rel_root}:{n}: {mine} includes "{inc}" of {theirs}, '
                                      f'which is not below it in docs/layers.txt')
    # Every folder's CMakeLists.txt is added by its parent's (by name, as the lists are written).
    for top in ('src', 'apps', 'tests', 'bench'):
        for d, _, files in os.walk(os.path.join(root, top)):
            if 'CMakeLists.txt' not in files or d == os.path.join(root, top):
                continue
            parent = os.path.dirname(d)
            while parent != root and not os.path.exists(os.path.join(parent, 'CMakeLists.txt')):
                parent = os.path.dirname(parent)
            with open(os.path.join(d, 'CMakeLists.txt'), encoding='utf-8') as f:
                cmake = f.read()
            defined = set(re.findall(r'(?:sitefall_library|sitefall_test|sitefall_journey_test|sitefall_fuzz_target|add_library|add_executable)'
                                     r'\s*\(\s*([\w-]+)', cmake))
            for t in re.findall(r'(?:target_sources|target_link_libraries)\s*\(\s*([\w-]+)', cmake):
                if t not in defined:
                    errors.append(f'{os.path.relpath(d, root)}/CMakeLists.txt: adds to {t}, which another folder '
                                  f'defines; a library\'s own CMakeLists.txt declares its sources and dependencies')
            globs = re.findall(r'file\s*\(\s*GLOB[^)]*\)', cmake)
            if any('LIST_DIRECTORIES' in g or re.search(r'\.(cpp|h)\b', g) for g in globs):
                errors.append(f"{os.path.relpath(d, root)}/CMakeLists.txt: finds files with file(GLOB); list them")
            with open(os.path.join(parent, 'CMakeLists.txt'), encoding='utf-8') as f:
                text = f.read()
            name = os.path.relpath(d, parent)
            if not re.search(r'(?<![\w-])' + re.escape(name) + r'(?![\w-])', text):
                errors.append(f'{os.path.relpath(d, root)}/CMakeLists.txt: not added by '
                              f'{os.path.relpath(parent, root)}/CMakeLists.txt')
    for e in errors:
        print(e)
    if errors:
        print(f'{len(errors)} layering fault(s); the layers are in docs/layers.txt')
        return 1
    print(f'layers: {len(order)} modules, every include goes down')
    return 0


if __name__ == '__main__':
    sys.exit(main())
