#!/usr/bin/env python3
"""The full physics body's step in single precision, written apart from the engine.

Every operation is rounded to float32 (a sum, product or quotient of two
float32 values rounded once is float32 arithmetic). The sweep is modelled for
the scenarios' simple worlds: free space, or flat ground whose top face is at a
given y with no walls.

Prints one line per step: "scenario step x y vx vy water" with the floats as
float32 bits in hex.
"""
import struct


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def bits(x):
    return '%08x' % struct.unpack('<I', struct.pack('<f', x))[0]


def add(a, b):
    return f32(a + b)


def sub(a, b):
    return f32(a - b)


def mul(a, b):
    return f32(a * b)


def div(a, b):
    return f32(a / b)


class Body:
    def __init__(self, size, fps):
        self.s = f32(60.0 / fps)   # frame-step scale
        self.f = f32(fps / 60.0)   # frame-rate factor
        self.pos = [f32(100.0), f32(200.0)]
        self.vel = [0.0, 0.0]
        self.force = [0.0, 0.0]
        self.mass = f32(1.0)
        self.ground_friction = [f32(1.0), f32(1.0)]
        self.air_friction = [f32(1.0), f32(1.0)]
        self.anti = 0.0
        self.water_physics = True
        self.water = 0.0
        self.size = [f32(size[0]), f32(size[1])]
        self.half = [div(self.size[0], 2.0), div(self.size[1], 2.0)]
        self.grounded = False      # the interactor's contact of its last sweep
        self.gravity_normal = [0.0, f32(-1.0)]
        self.g = f32(0.3)

    def sweep(self, d, ground_face, water_level):
        p = self.pos
        x = add(p[0], d[0])
        y = add(p[1], d[1])
        dy = d[1]
        self.grounded = False
        if ground_face is not None and d[1] < 0:
            lead = sub(p[1], self.half[1])     # offset 0
            row = int(ground_face // 16) - 1  # the ground's top row
            if int(lead / 16) >= row and int(add(lead, d[1]) / 16) <= row:
                y = add(p[1], add(sub(ground_face, lead), f32(0.01)))
                dy = 0.0
                self.grounded = True
        return (x, y), (d[0], dy)

    def solve(self, ground_face=None, water=0.0):
        s, g, n, m = self.s, self.g, self.gravity_normal, self.mass
        a = self.anti
        for i in (0, 1):
            t = add(mul(mul(s, g), n[i]), div(self.force[i], m))
            self.vel[i] = add(self.vel[i], sub(t, mul(mul(s, a), n[i])))
        kx, ky = m, m
        if self.grounded:
            load = mul(-mul(n[1], g), m)
            kx = sub(m, mul(self.ground_friction[0], load))
        w = f32(water)
        self.water = mul(2.0, min(w, f32(0.5)))
        we = self.water if self.water_physics else 0.0
        self.vel[1] = add(self.vel[1], mul(mul(mul(div(g, f32(0.3)), f32(0.28)), we), s))
        speed_sq = add(mul(self.vel[0], self.vel[0]), mul(self.vel[1], self.vel[1]))
        drag = mul(mul(speed_sq, add(mul(f32(350.0), we), f32(0.5))), f32(0.0001))
        kx = sub(kx, mul(mul(self.air_friction[0], drag), div(self.size[0], f32(32.0))))
        ky = sub(ky, mul(mul(self.air_friction[1], drag), div(self.size[1], f32(32.0))))
        fx, fy = div(max(kx, 0.0), m), div(max(ky, 0.0), m)
        if s > 1.0:
            fx, fy = mul(fx, fx), mul(fy, fy)
        self.vel = [mul(self.vel[0], fx), mul(self.vel[1], fy)]
        d = [mul(self.vel[0], s), mul(self.vel[1], s)]
        (x, y), (dx, dy) = self.sweep(d, ground_face, water)
        self.pos = [x, y]
        self.vel = [mul(dx, self.f), mul(dy, self.f)]
        self.force = [0.0, 0.0]

    def offset_gravity(self):
        for i in (0, 1):
            self.force[i] = sub(self.force[i], mul(mul(mul(self.g, self.gravity_normal[i]), self.s), self.mass))


def run(name, body, steps, **world):
    for k in range(steps):
        body.solve(**world)
        print(name, k, bits(body.pos[0]), bits(body.pos[1]), bits(body.vel[0]), bits(body.vel[1]),
              bits(body.water))


def main():
    run('fall60', Body((12, 24), 60), 10)
    run('fall30', Body((12, 24), 30), 10)

    # Resting 0.01 above ground whose top face is at y 64, sliding at 4.
    slide = Body((12, 24), 60)
    slide.pos = [f32(100.0), f32(76.01)]
    slide.vel = [f32(4.0), 0.0]
    run('slide', slide, 10, ground_face=64.0)

    # Wholly under water, at rest; water physics on and off.
    wet = Body((12, 24), 60)
    run('water', wet, 10, water=1.0)
    dry = Body((12, 24), 60)
    dry.water_physics = False
    run('waterOff', dry, 10, water=1.0)

    # Anti-gravity scale 1, rising at 2.
    anti = Body((12, 24), 60)
    anti.anti = anti.g
    anti.vel = [f32(1.0), f32(2.0)]
    run('anti', anti, 10)

    # OffsetGravity before the first of two steps.
    offset = Body((12, 24), 60)
    offset.offset_gravity()
    run('offset', offset, 2)

    # The world frame's things, falling onto ground whose top face is at y 64
    # for 120 steps: A from rest, B sliding left at 4, C drifting right at 1.5.
    for name, x, y, vx in (('world_a', 100.0, 150.0, 0.0), ('world_b', 170.0, 110.0, -4.0),
                           ('world_c', 300.0, 200.0, 1.5)):
        thing = Body((12, 24), 60)
        thing.pos = [f32(x), f32(y)]
        thing.vel = [f32(vx), 0.0]
        run(name, thing, 120, ground_face=64.0)


if __name__ == '__main__':
    main()
