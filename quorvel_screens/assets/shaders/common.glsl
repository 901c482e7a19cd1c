// Shared by every cosmetic's fragment program; the layer puts it before
// the program's own lines.
// u: a cosmetic's width, height, 0, 0, time, cycle (logical pixels,
// seconds); a plate's sixteen and a name's eleven floats (see their
// programs). mask: a name's white letters, row 0 its top.
// ratio: device pixels per logical one. Rows are counted from the top.
#ifdef GL_ES
precision highp float;
#endif
uniform float u[16];
uniform sampler2D mask;
uniform float ratio;

const float TAU = 6.283185307179586;

vec2 logicalPoint() { return gl_FragCoord.xy / ratio; }

// Written as the picture's bytes are laid out: blue, green, red, alpha.
void emit(vec3 colour, float k) {
    k = clamp(k, 0.0, 1.0);
    gl_FragColor = vec4(colour.b * k, colour.g * k, colour.r * k, k);
}

// As the processor's: small numbers, so single precision lands alike.
float hash1(float n) {
    float p = fract(n * 0.1031);
    p *= p + 33.33;
    p *= p + p;
    return fract(p);
}

// smoothstep that also falls when e0 > e1.
float smoothEdge(float e0, float e1, float x) {
    float t = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

struct Place {
    vec2 c;   // centred, in units of the shorter side
    vec2 uv;  // 0..1 over the area
    float r;
    float ang;
};

Place place() {
    vec2 p = logicalPoint();
    float w = u[0], h = u[1];
    float side = max(1.0, min(w, h));
    Place q;
    q.c = (p - vec2(w, h) * 0.5) / side;
    q.uv = p / vec2(max(1.0, w), max(1.0, h));
    q.r = length(q.c);
    q.ang = atan(q.c.y, q.c.x);
    return q;
}

bool outsideBand(Place q) { return q.r < 0.26 || q.r > 0.5; }

// A ring about the face, waved by `lobes`.
void ring(vec3 a, vec3 b, float lobes) {
    Place q = place();
    if (outsideBand(q)) { emit(vec3(0.0), 0.0); return; }
    float t = u[4];
    float wave = 0.012 * sin(lobes * q.ang + 2.0 * t);
    float k = 1.0 - smoothEdge(0.0, 0.05, abs(q.r - 0.4 - wave));
    emit(mix(a, b, clamp(0.5 + 0.5 * sin(q.ang + t), 0.0, 1.0)), k);
}

// Arms turning about the face.
void swirl(vec3 a, vec3 b, float lobes) {
    Place q = place();
    if (outsideBand(q)) { emit(vec3(0.0), 0.0); return; }
    float arm = sin(lobes * q.ang + 9.0 * q.r - 1.5 * u[4]);
    float k = smoothEdge(0.3, 1.0, arm) * smoothEdge(0.5, 0.32, q.r) * smoothEdge(0.26, 0.34, q.r);
    emit(mix(a, b, clamp(q.r * 2.0, 0.0, 1.0)), k);
}

// Rays out from the face, swaying.
void rays(vec3 a, vec3 b, float lobes) {
    Place q = place();
    if (outsideBand(q)) { emit(vec3(0.0), 0.0); return; }
    float ray = 0.5 + 0.5 * cos(lobes * q.ang + 0.8 * sin(u[4]));
    float k = pow(ray, 3.0) * smoothEdge(0.5, 0.3, q.r) * smoothEdge(0.28, 0.33, q.r);
    emit(mix(a, b, clamp(ray, 0.0, 1.0)), k);
}

// Soft bands across the whole area.
void bands(vec3 a, vec3 b, float lobes) {
    Place q = place();
    float t = u[4];
    float band = sin(q.uv.y * TAU * lobes * 0.5 + 3.0 * sin(q.uv.x * 4.0 + 0.7 * t) + t);
    emit(mix(a, b, clamp(q.uv.x, 0.0, 1.0)), 0.55 * smoothEdge(0.2, 1.0, band));
}

// Blinking points at fixed places.
void sparks(vec3 a, vec3 b, float lobes) {
    Place q = place();
    float t = u[4];
    float k = 0.0;
    for (int i = 0; i < 32; ++i) {
        float f = float(i);
        if (f >= lobes)
            break;
        vec2 s = vec2(hash1(f), hash1(f + 57.0)) - 0.5;
        float d = length(q.c - s * 0.9);
        if (d >= 0.03)
            continue;
        float blink = 0.5 + 0.5 * sin(t * (1.5 + hash1(f + 11.0) * 2.0) + f);
        k = max(k, blink * smoothEdge(0.03, 0.0, d));
    }
    emit(mix(a, b, clamp(0.5 + 0.5 * sin(t), 0.0, 1.0)), k);
}

// Names: u 0, 1 the area, 2, 3 its place, 4 the unit (font size / 80),
// 5 to 8 the letters' box in units, 9 time, 10 light theme.
float nameCover(vec2 p) {
    float unit = u[4];
    vec2 s = (p - vec2(u[5], u[6]) * unit) / max(vec2(1e-3), (vec2(u[7], u[8]) - vec2(u[5], u[6])) * unit);
    if (s.x < 0.0 || s.x >= 1.0 || s.y < 0.0 || s.y >= 1.0)
        return 0.0;
    return texture2D(mask, s).a;
}

// form 0: a gradient flowing along the letters; 1: a pulsing glow;
// 2: sparkles about the letters.
void nameShade(float form, vec3 a, vec3 b) {
    vec2 p = logicalPoint();
    float unit = u[4], fs = unit * 80.0;
    float tl = u[5] * unit, tt = u[6] * unit, tr = u[7] * unit, tb = u[8] * unit;
    float t = u[9];
    float letters = nameCover(p);
    float glow = 0.0;
    for (int ring = 0; ring < 3; ++ring) {
        float radius = (0.08 + 0.1 * float(ring)) * fs, weight = 1.0 - 0.35 * float(ring);
        for (int i = 0; i < 8; ++i) {
            float ang = (float(i) + 0.5 * float(ring)) * TAU / 8.0;
            glow += weight * nameCover(p + vec2(cos(ang), sin(ang)) * radius);
        }
    }
    glow /= 14.4;
    float ux = (p.x - tl) / max(1.0, tr - tl), uy = (p.y - tt) / max(1.0, tb - tt);
    vec3 ink = a, halo = b;
    float strength = 0.55;
    if (form < 0.5) {
        ink = mix(a, b, 0.5 + 0.5 * sin(TAU * (ux * 1.4 - t * 0.35)));
    } else if (form < 1.5) {
        float pulse = 0.5 + 0.5 * sin(t * 2.2);
        ink = mix(a, b, 0.3 * pulse);
        halo = mix(a, b, 0.5);
        strength = 0.35 + 0.45 * pulse;
    } else {
        ink = mix(a, b, clamp(uy, 0.0, 1.0));
        strength = 0.4;
        float cell = 0.3 * fs;
        vec2 c = floor(p / cell);
        float hh = hash1(c.x * 7.0 + c.y * 131.0);
        if (hh > 0.86 && glow > 0.05) {
            float twinkle = 0.5 + 0.5 * sin(t * 3.0 + hh * TAU);
            glow = max(glow, smoothEdge(0.09 * fs, 0.0, length(p - (c + 0.5) * cell)) * twinkle * 2.0);
        }
    }
    if (u[10] > 0.5) {
        ink = mix(ink, vec3(0.0), 0.2);
        strength *= 0.7;
    }
    float g = clamp(glow * strength * 2.0, 0.0, 1.0) * (1.0 - letters);
    float k = letters + g;
    if (k <= 0.0) { emit(vec3(0.0), 0.0); return; }
    emit((ink * letters + halo * g) / k, k);
}
