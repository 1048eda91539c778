#!/usr/bin/env python3
"""The vertex layers of the soup chart cases in soup_chart_test.cpp, computed
on their own from the chart's rules in single precision (every operation
rounded to float32). Each output line is a name and then, per vertex, x, y, z
and the four colour bytes."""
import struct


def f(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def byte(c):
    c = f(c)
    if not c > 0.0:
        return 0
    if c >= 1.0:
        return 255
    return int(f(c * 255.0))


DEPTH_STEP = f(0.0000004)


class Layers:
    def __init__(self, modes):
        self.modes = modes  # 'lines', 'quads', 'points' or None
        self.vertices = [[], [], []]

    def vertex(self, layer, x, y, colour):
        self.vertices[layer].append((x, y, f(layer * DEPTH_STEP)) + tuple(byte(c) for c in colour))

    def line(self, layer, x0, y0, x1, y1, colour):
        if self.modes[layer] == 'lines':
            self.vertex(layer, x0, y0, colour)
            self.vertex(layer, x1, y1, colour)

    def rect(self, layer, x0, y0, x1, y1, colour):
        if self.modes[layer] == 'lines':
            for a, b in (((x0, y0), (x0, y1)), ((x0, y1), (x1, y1)), ((x1, y1), (x1, y0)), ((x1, y0), (x0, y0))):
                self.line(layer, a[0], a[1], b[0], b[1], colour)
        elif self.modes[layer] == 'quads':
            for x, y in ((x0, y0), (x0, y1), (x1, y1), (x1, y0)):
                self.vertex(layer, x, y, colour)


def offsets(align, width, height):
    x = f(-width / 2) if align & 2 else (f(-width) if align & 4 else 0.0)
    y = f(-height / 2) if align & 32 else (f(-height) if align & 8 else 0.0)
    return x, y


def frame(layers, chart):
    ox, oy = offsets(chart['align'], chart['width'], chart['height'])
    w, h = chart['width'], chart['height']
    layers.rect(0, ox, oy, f(ox + w), f(oy + h), chart['border'])
    step = f(h / chart['gradations'])
    y = f(oy + step)
    for _ in range(1, chart['gradations']):
        layers.line(0, ox, y, f(ox + w), y, chart['graduation'])
        y = f(y + step)


def mul(a, b):
    return tuple(f(p * q) for p, q in zip(a, b))


def column_chart(chart, recipes):
    layers = Layers(['lines', 'quads', None])
    frame(layers, chart)
    ox, oy = offsets(chart['align'], chart['width'], chart['height'])
    n = chart['max'] - chart['min'] + 1
    width = f(chart['width'] / n)
    half = f(width * 0.5)
    bar = f(half / len(chart['sources']))
    centre = f(ox + half)
    for c in range(n):
        number = chart['min'] + c
        for j, (segments, colour) in enumerate(chart['sources']):
            if number not in segments:
                continue
            x = f(f(centre - f(half * 0.5)) + f(j * bar))
            y = oy
            for recipe, total in enumerate(segments[number]):
                if total <= 0:
                    continue
                h = f(f(total / chart['value_max']) * chart['height'])
                layers.rect(1, x, y, f(x + bar), f(y + h), mul(recipes[recipe], colour))
                y = f(y + h)
        centre = f(centre + width)
    return layers


def line_chart(chart):
    layers = Layers(['lines', 'lines', 'points'])
    frame(layers, chart)
    ox, oy = offsets(chart['align'], chart['width'], chart['height'])
    n = chart['max'] - chart['min'] + 1
    width = f(chart['width'] / n)
    for cumulative, colour in chart['sources']:
        x = f(ox + f(width * 0.5))
        previous = None
        for c in range(n):
            number = chart['min'] + c
            if number in cumulative:
                y = f(f(f(cumulative[number] / chart['value_max']) * chart['height']) + oy)
                if previous is None:
                    previous = (x, y)
                layers.line(1, previous[0], previous[1], x, y, colour)
                layers.vertex(2, x, y, colour)
                previous = (x, y)
            x = f(x + width)
    return layers


def emit(name, layers):
    for i, vertices in enumerate(layers.vertices):
        print(f'{name}_{i}', ' '.join(' '.join(repr(v) for v in vertex) for vertex in vertices))


# Recipe colours of the column case, in registration order (prices 10, 5, 20).
RECIPES = [(1.0, 0.0, 0.0, 1.0), (0.0, f(0.6), 1.0, 1.0), (f(0.9), f(0.9), f(0.1), 0.5)]

# Per source: segment number -> the recipe totals after EndSegment.
COLUMN = {
    'align': 17, 'width': 200.0, 'height': 100.0, 'min': 3, 'max': 6, 'value_max': 40, 'gradations': 4,
    'border': (1.0, 0.5, 0.25, 1.0), 'graduation': (f(0.2), f(0.4), f(0.6), f(0.8)),
    'sources': [
        ({1: [10, 0, 0], 2: [0, 5, 0], 3: [10, 0, 20], 4: [0, 0, 0], 5: [20, 5, 20]}, (1.0, 1.0, 1.0, 1.0)),
        ({4: [0, 13, 0], 5: [0, 0, 20]}, (0.5, 1.0, f(0.3), 1.0)),
    ],
}

# Per source: segment number -> cumulative total.
LINE = {
    'align': 2 + 32, 'width': 120.0, 'height': 60.0, 'min': 1, 'max': 4, 'value_max': 100, 'gradations': 2,
    'border': (1.0, 1.0, 1.0, 1.0), 'graduation': (1.0, 1.0, 1.0, 1.0),
    'sources': [
        ({2: 10, 3: 40, 4: 70}, (1.0, 1.0, 1.0, 1.0)),
        ({1: 50, 2: 100}, (0.25, 0.5, 0.75, 1.0)),
    ],
}

emit('column', column_chart(COLUMN, RECIPES))
emit('line', line_chart(LINE))
