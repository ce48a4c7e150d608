#!/usr/bin/env python3
"""Fails when a source file includes from a folder above its own layer, or when headers
include each other in a loop. The layers, bottom to top, are LAYERS below; main.cpp sits
on top of them all."""
import os
import re
import sys

LAYERS = ['stdext', 'markup', 'os', 'lua', 'core', 'image', 'platform', 'graphics', 'sound', 'ui',
          'world', 'net', 'game', 'scriptapi', 'app']
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path):
    folder = path.split('/', 1)[0] if '/' in path else ''
    if folder == '':
        return len(LAYERS)  # main.cpp
    return LAYERS.index(folder) if folder in LAYERS else None


def main():
    src = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src')
    src = os.path.normpath(sys.argv[1] if len(sys.argv) > 1 else src)
    problems = []
    graph = {}
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith(('.h', '.cpp')):
                continue
            path = os.path.relpath(os.path.join(root, name), src)
            own = layer_of(path)
            if own is None:
                problems.append(f'{path}: its folder is not a known layer')
                continue
            edges = []
            with open(os.path.join(src, path), encoding='utf-8') as f:
                for n, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    edges.append(target)
                    layer = layer_of(target)
                    if layer is None:
                        problems.append(f'{path}:{n}: includes "{target}" from no known layer')
                    elif layer > own:
                        problems.append(f'{path}:{n}: includes "{target}" from the layer above it '
                                        f'({target.split("/")[0]} over {path.split("/")[0] or "main"})')
            graph[path] = edges

    # Header loops: a depth-first walk over header-to-header includes.
    state = {}
    stack = []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for target in graph.get(node, []):
            if not target.endswith('.h') or target not in graph:
                continue
            if state.get(target) == 1:
                loop = stack[stack.index(target):] + [target]
                problems.append('header loop: ' + ' -> '.join(loop))
            elif target not in state:
                visit(target)
        stack.pop()
        state[node] = 2

    for node in sorted(graph):
        if node.endswith('.h') and node not in state:
            visit(node)

    for p in problems:
        print(p)
    if problems:
        print(f'{len(problems)} layering problem(s); layers bottom to top: {" < ".join(LAYERS)} < main.cpp')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
