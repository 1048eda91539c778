#!/usr/bin/env python3
"""Reference values for the effects tests, computed from the written rules in
single precision (every operation rounded to float32 through struct).

Prints one line per case: a name followed by floats.
  frame      the 24 vertex positions (x, y) of a rectangle frame
  projected  the positions of a circle projected along z
  particles  the format-30 vertices of a fixed particle sequence
  noise      fractal noise (3 octaves, frequency 4, amplitude 1, seed 5) at
             the points of NOISE_POINTS
  dots, fog  the format-31 vertices of one background-dust pass each (seed
             DUST_SEED, area 320 x 180, 7 updates at 60 frames a second,
             camera (250, -130))
"""
import math
import struct


def f(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def frame(x, y, w, h, t):
    x0, y0, x3, y3 = f(x), f(y), f(x + w), f(y + h)
    x1, y1, x2, y2 = f(x + t), f(y + t), f(f(x + w) - t), f(f(y + h) - t)
    pts = [(x0, y0), (x3, y0), (x2, y1), (x0, y0), (x2, y1), (x1, y1),
           (x3, y0), (x3, y3), (x2, y2), (x3, y0), (x2, y2), (x2, y1),
           (x3, y3), (x0, y3), (x1, y2), (x3, y3), (x1, y2), (x2, y2),
           (x0, y3), (x0, y0), (x1, y1), (x0, y3), (x1, y1), (x1, y2)]
    return [c for p in pts for c in p]


TWO_PI = f(6.28318548)


def cross(a, b):
    return (f(f(a[1] * b[2]) - f(a[2] * b[1])), f(f(a[2] * b[0]) - f(a[0] * b[2])),
            f(f(a[0] * b[1]) - f(a[1] * b[0])))


def length(a):
    return f(math.sqrt(f(f(f(a[0] * a[0]) + f(a[1] * a[1])) + f(a[2] * a[2]))))


def divide(a, s):
    return (f(a[0] / s), f(a[1] / s), f(a[2] / s))


def projected(cx, cy, normal, r, count):
    n = divide(normal, length(normal))
    t = cross(n, (1.0, 0.0, 0.0))
    if length(t) < 1e-6:
        t = cross(n, (0.0, 1.0, 0.0))
    u = divide(t, length(t))
    uxn = cross(u, n)
    v = divide(uxn, length(uxn))
    out = []
    for i in range(count):
        theta = f(f(f(i) * TWO_PI) / f(count - 1))
        c, s = f(math.cos(theta)), f(math.sin(theta))
        out.append(f(cx + f(r * f(f(u[0] * c) + f(v[0] * s)))))
        out.append(f(cy + f(r * f(f(u[1] * c) + f(v[1] * s)))))
    return out


# --- particles -------------------------------------------------------------

PI = f(3.1415927)


class Emitter:
    def __init__(self, capacity):
        self.speed, self.speed_var, self.speed_damp = 150.0, f(0.1), 1.0
        self.angle, self.angle_var = 0.0, 1.0
        self.accel = (0.0, 0.0)
        self.life, self.life_var = 0.5, f(0.1)
        self.rot, self.rot_var, self.rot_vel, self.rot_vel_var = 0.0, f(0.1), 1.0, f(0.1)
        self.rot_accel, self.rot_damp = 0.0, 1.0
        self.scale_start, self.scale_end = (20.0, 20.0), (0.0, 0.0)
        self.scale_start_var, self.scale_end_var = 0.0, 0.0
        self.col_start, self.col_end = (1.0, 0.0, 0.0), (0.0, 0.0, 1.0)
        self.col_start_var, self.col_end_var = (0.0, 0.0, 0.0), (0.0, 0.0, 0.0)
        self.alpha_start, self.alpha_end, self.alpha_start_var, self.alpha_end_var = 1.0, 0.0, 0.0, 0.0
        self.capacity = capacity
        self.used = 0
        self.free = []
        self.particles = [None] * capacity
        self.counter = 0

    def unit(self):
        self.counter = (self.counter + 1) & 0xFFFFFFFF
        n = self.counter
        m = (n ^ (n << 13)) & 0xFFFFFFFF
        h = (m * (m * m * 15731 + 789221) - 771171059) & 0x7FFFFFFF
        v = f(1.0 - f(f(h) * 2.0 ** -30))
        return f(f(v + 1.0) * 0.5)

    def centred(self, base, var, u):
        return f(base + f(f(u - 0.5) * var))

    def fraction(self, base, var, u):
        return f(base * f(f(u * var) + f(1.0 - var)))

    def angle_spread(self, base, var, u):
        return f(base + f(f(f(f(u * 2.0) * PI) - PI) * var))

    def set_properties(self, t):
        num = lambda k: f(t.get(k, 0.0))
        self.life, self.life_var = num('life_span'), num('life_span_variance')
        self.speed, self.speed_var, self.speed_damp = num('speed'), num('speed_variance'), num('speed_damping_coeff')
        self.angle, self.angle_var = num('angle'), num('angle_variance')
        self.rot, self.rot_var = num('rot_start'), num('rot_start_variance')
        self.rot_vel, self.rot_vel_var = num('rot_vel'), num('rot_vel_variance')
        self.rot_damp = num('rot_damping_coeff')
        self.scale_start_var, self.scale_end_var = num('scale_start_variance'), num('scale_end_variance')
        self.alpha_start, self.alpha_end = num('alpha_start'), num('alpha_end')
        self.alpha_start_var, self.alpha_end_var = num('alpha_start_variance'), num('alpha_end_variance')
        vec = lambda k, n: tuple(f(c) for c in t.get(k, (0.0,) * n))
        self.accel, self.scale_start, self.scale_end = vec('accel', 2), vec('scale_start', 2), vec('scale_end', 2)
        self.col_start_var, self.col_end_var = vec('color_start_variance', 3), vec('color_end_variance', 3)
        self.col_start, self.col_end = vec('color_start', 3), vec('color_end', 3)

    def allocate(self):
        if self.free:
            return self.free.pop()
        if self.used < self.capacity:
            self.used += 1
            return self.used - 1
        return None

    def colour(self, base, var):
        d1, d2, d3 = self.unit(), self.unit(), self.unit()
        c = [self.centred(base[0], var[0], d3), self.centred(base[1], var[1], d2), self.centred(base[2], var[2], d1)]
        if all(x < 0 for x in c):
            c = [0.0, 0.0, 0.0]
        elif all(x > 1 for x in c):
            c = [1.0, 1.0, 1.0]
        return c

    def init_particle(self, slot, pos, area):
        p = {}
        d1, d2 = self.unit(), self.unit()
        p['pos'] = [f(pos[0] + f(f(d2 - 0.5) * area[0])), f(pos[1] + f(f(d1 - 0.5) * area[1]))]
        speed = self.fraction(self.speed, self.speed_var, self.unit())
        direction = self.angle_spread(self.angle, self.angle_var, self.unit())
        p['vel'] = [f(f(math.cos(direction)) * speed), f(f(math.sin(direction)) * speed)]
        p['cs'] = self.colour(self.col_start, self.col_start_var)
        p['ce'] = self.colour(self.col_end, self.col_end_var)
        p['as'] = self.fraction(self.alpha_start, self.alpha_start_var, self.unit())
        p['ae'] = self.fraction(self.alpha_end, self.alpha_end_var, self.unit())
        p['age'] = 0.0
        p['life'] = self.fraction(self.life, self.life_var, self.unit())
        p['rot'] = self.angle_spread(self.rot, self.rot_var, self.unit())
        p['rotvel'] = self.angle_spread(self.rot_vel, self.rot_vel_var, self.unit())
        k = f(f(self.unit() * self.scale_start_var) + f(1.0 - self.scale_start_var))
        p['ss'] = [f(self.scale_start[0] * k), f(self.scale_start[1] * k)]
        k = f(f(self.unit() * self.scale_end_var) + f(1.0 - self.scale_end_var))
        p['se'] = [f(self.scale_end[0] * k), f(self.scale_end[1] * k)]
        self.particles[slot] = p

    def emit(self, count, pos, area):
        for _ in range(count):
            slot = self.allocate()
            if slot is None:
                break
            self.init_particle(slot, pos, area)

    def update(self, dt):
        dt = f(dt)
        for i in range(self.used):
            p = self.particles[i]
            p['age'] = f(p['age'] + dt)
            p['vel'] = [f(f(p['vel'][j] * self.speed_damp) + f(self.accel[j] * dt)) for j in range(2)]
            p['rotvel'] = f(f(self.rot_accel * dt) + f(p['rotvel'] * self.rot_damp))
            p['pos'] = [f(p['pos'][j] + f(p['vel'][j] * dt)) for j in range(2)]
            p['rot'] = f(p['rot'] + f(p['rotvel'] * dt))

    def draw(self):
        out = []
        for i in range(self.used):
            p = self.particles[i]
            if p['age'] >= p['life']:
                continue
            t = f(p['age'] / p['life'])
            lerp = lambda a, b: f(a + f(f(b - a) * t))
            s = [lerp(p['ss'][j], p['se'][j]) for j in range(2)]
            c = [lerp(p['cs'][j], p['ce'][j]) for j in range(3)]
            a = min(max(lerp(p['as'], p['ae']), 0.0), 1.0)
            for corner in ((0, 0), (1, 0), (1, 1), (0, 1)):
                out += [p['pos'][0], p['pos'][1], corner[0], corner[1], s[0], s[1], p['rot'], 0.0] + c + [a]
        return out


def particles():
    e = Emitter(16)
    e.set_properties({
        'life_span': 1.5, 'life_span_variance': 0.25, 'speed': 80.0, 'speed_variance': 0.5,
        'speed_damping_coeff': 0.97, 'angle': 1.2, 'angle_variance': 0.6, 'rot_start': 0.3,
        'rot_start_variance': 0.2, 'rot_vel': 2.0, 'rot_vel_variance': 0.4, 'rot_damping_coeff': 0.9,
        'scale_start_variance': 0.3, 'scale_end_variance': 0.2, 'alpha_start': 0.9, 'alpha_end': 0.1,
        'alpha_start_variance': 0.1, 'alpha_end_variance': 0.05, 'accel': (0.0, -98.0),
        'scale_start': (12.0, 8.0), 'scale_end': (2.0, 3.0), 'color_start_variance': (0.2, 0.4, 0.6),
        'color_end_variance': (0.1, 0.1, 0.1), 'color_start': (1.0, 0.5, 0.25), 'color_end': (0.2, 0.3, 0.9)})
    e.emit(3, (100.0, 50.0), (20.0, 10.0))
    e.emit(2, (5.0, 5.0), (0.0, 0.0))
    for _ in range(3):
        e.update(1.0 / 60.0)
    return e.draw()


# --- fractal noise -----------------------------------------------------------

B = 1024


class Noise:
    def __init__(self, octaves, frequency, amplitude, seed):
        self.octaves, self.frequency, self.amplitude = octaves, f(frequency), f(amplitude)
        state = [seed & 0xFFFFFFFF]

        def r():
            state[0] = (state[0] * 214013 + 2531011) & 0xFFFFFFFF
            return (state[0] >> 16) & 0x7FFF

        def g():
            return f(float((r() % (2 * B)) - B) / B)

        def normalise(v):
            total = 0.0
            for c in v:
                total = f(total + f(c * c))
            length = f(math.sqrt(total))
            return [f(c / length) for c in v] if length else v

        self.p = [0] * (2 * B + 2)
        self.g2 = [None] * (2 * B + 2)
        for i in range(B):
            self.p[i] = i
            g()  # the 1-D gradient
            self.g2[i] = normalise([g(), g()])
            normalise([g(), g(), g()])
        for i in range(B - 1, 0, -1):
            j = r() % B
            self.p[i], self.p[j] = self.p[j], self.p[i]
        for i in range(B + 2):
            self.p[B + i] = self.p[i]
            self.g2[B + i] = self.g2[i]

    def noise(self, x, y):
        def setup(c):
            t = f(c + 4096.0)
            it = int(t)
            b0 = it & (B - 1)
            r0 = f(t - it)
            return b0, (b0 + 1) & (B - 1), r0, f(r0 - 1.0)

        bx0, bx1, rx0, rx1 = setup(x)
        by0, by1, ry0, ry1 = setup(y)
        i, j = self.p[bx0], self.p[bx1]
        b00, b10, b01, b11 = self.p[i + by0], self.p[j + by0], self.p[i + by1], self.p[j + by1]
        scurve = lambda t: f(f(t * t) * f(3.0 - f(2.0 * t)))
        sx, sy = scurve(rx0), scurve(ry0)
        at = lambda b, rx, ry: f(f(rx * self.g2[b][0]) + f(ry * self.g2[b][1]))
        lerp = lambda t, a, b: f(a + f(t * f(b - a)))
        a = lerp(sx, at(b00, rx0, ry0), at(b10, rx1, ry0))
        b = lerp(sx, at(b01, rx0, ry1), at(b11, rx1, ry1))
        return lerp(sy, a, b)

    def sample(self, x, y):
        x, y = f(x * self.frequency), f(y * self.frequency)
        total, w = 0.0, self.amplitude
        for _ in range(self.octaves):
            total = f(total + f(self.noise(x, y) * w))
            x, y = f(x * 2.0), f(y * 2.0)
            w = f(w * 0.5)
        return total


NOISE_POINTS = [(0.1, 0.2), (1.3, -2.7), (100.25, 3.5), (-50.0, 12.125), (0.37, 0.91), (7.0, 3.0), (-1000.5, 0.001)]


def noise_values():
    n = Noise(3, 4.0, 1.0, 5)
    return [n.sample(x, y) for x, y in NOISE_POINTS]


# --- background dust ---------------------------------------------------------

DUST_SEED = 123456789


def unit(n):
    n &= 0xFFFFFFFF
    m = (n ^ (n << 13)) & 0xFFFFFFFF
    h = (m * (m * m * 15731 + 789221) - 771171059) & 0x7FFFFFFF
    t = f(f(float(h)) * 2.0 ** -30)
    return f(f(f(1.0 - t) + 1.0) * 0.5)


def wrap(c, start, size):
    k = f(f(c - start) / size)
    n = int(k)
    if k < 0:
        n -= 1
    c = f(c - f(float(n) * size))
    if not (c >= start and c < f(start + size)):
        c = start
    return c


def dust():
    W, H = 320.0, 180.0
    seed = [DUST_SEED]

    def draw():
        seed[0] = (seed[0] + 1) & 0xFFFFFFFF
        return unit(seed[0])

    def record(fog):
        a, b, c, d, e, fv, g = [draw() for _ in range(7)]
        q = f(a * a)
        spanx = f(f(f(0.7) * W) - f(f(-0.7) * W))
        spany = f(f(f(0.7) * H) - f(f(-0.7) * H))
        r = {'bx': f(f(f(-0.7) * W) + f(c * spanx)), 'by': f(f(f(-0.7) * H) + f(b * spany))}
        if fog:
            r['size'], r['par'] = f(400.0 + f(400.0 * d)), f(f(0.2) * e)
        else:
            r['size'], r['par'] = f(1.0 + f(3.0 * d)), f(f(0.05) * e)
        r['speed'] = f(f(0.2) + f(f(0.8) * fv))
        r['blink'] = f(f(0.1) + f(f(0.9) * g))
        r['col'] = [f(f(0.6117647) + f(f(0.18823528) * q)), f(f(0.2) + f(f(0.6) * q)),
                    f(f(0.3254902) + f(f(0.4745098) * q))]
        return r

    dots = [record(False) for _ in range(256)]
    fog = [record(True) for _ in range(128)]
    time = 0.0
    for _ in range(7):
        time = f(time + f(1.0 / 60.0))
    cx, cy = 250.0, -130.0
    out_dots = []
    for r in dots:
        alpha = f(0.5 + f(0.5 * f(math.sin(f(f(r['blink'] * time) * 5.0)))))
        x = wrap(f(r['bx'] - f(r['par'] * cx)), f(cx - f(f(0.7) * W)), f(f(1.4) * W))
        y = wrap(f(r['by'] - f(f(time * 40.0) * r['speed'])), f(cy - f(f(0.7) * H)), f(f(1.4) * H))
        h = f(r['size'] * 0.5)
        for (px, py, u, v) in ((f(x - h), f(y - h), 0, 0), (f(x + h), f(y - h), 1, 0),
                               (f(x + h), f(y + h), 1, 1), (f(x - h), f(y + h), 0, 1)):
            out_dots += [px, py, 0.0, 1.0] + r['col'] + [alpha, u, v]
    out_fog = []
    for i, r in enumerate(fog):
        alpha = f(0.5 + f(0.5 * f(math.sin(f(r['blink'] * time)))))
        x = wrap(f(r['bx'] - f(cx * r['par'])), f(f(cx - f(f(0.7) * W)) - r['size']),
                 f(f(f(1.4) * W) + f(2.0 * r['size'])))
        y = wrap(f(r['by'] - f(cy * r['par'])), f(f(cy - f(f(0.7) * H)) - r['size']),
                 f(f(f(1.4) * H) + f(2.0 * r['size'])))
        for (u, v) in ((0, 0), (1, 0), (1, 1), (0, 1)):
            out_fog += [x, y, r['size'], float(i)] + r['col'] + [alpha, u, v]
    return out_dots, out_fog


def line(name, values):
    print(name + ' ' + ' '.join(repr(v) for v in values))


line('frame', frame(10.0, 20.0, 30.0, 40.0, 3.0))
line('projected', projected(32.0, 16.0, (1.0, 2.0, 3.0), 5.0, 9))
line('particles', particles())
line('noise', noise_values())
dots, fog = dust()
line('dots', dots)
line('fog', fog)
