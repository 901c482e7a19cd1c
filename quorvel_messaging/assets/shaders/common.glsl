// Shared by every cosmetic's fragment program; the layer puts it before
// the program's own lines.
// u: width, height, 0, 0, time, cycle (logical pixels, seconds).
// ratio: device pixels per logical one. Rows are counted from the top.
#ifdef GL_ES
precision highp float;
#endif
uniform float u[6];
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
