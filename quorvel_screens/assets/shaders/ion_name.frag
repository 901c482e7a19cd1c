// The glowing name: its letters (sampler 0, already coloured from the ink
// into the plume colour) with a blue halo, and an engine plume trailing
// past the name's end. u 0, 1 the area; 2 time; 3 to 6 the letters' box
// (left, top, right, bottom); 7 the font size; 8 1 while animating.

// The letters' colour (premultiplied) and cover at a point.
vec4 ionLetters(vec2 p) {
    vec2 s = (p - vec2(u[3], u[4])) / max(vec2(1e-3), vec2(u[5] - u[3], u[6] - u[4]));
    if (s.x < 0.0 || s.x >= 1.0 || s.y < 0.0 || s.y >= 1.0)
        return vec4(0.0);
    // The picture's bytes are blue, green, red, alpha.
    vec4 t = texture2D(mask, s);
    return vec4(t.b, t.g, t.r, t.a);
}

void main() {
    vec2 p = logicalPoint();
    float t = u[2], fs = max(1.0, u[7]), moving = u[8];
    vec4 letters = ionLetters(p);
    // The halo: two rings of taps about the point.
    float glow = 0.0;
    for (int ring = 0; ring < 2; ++ring) {
        float radius = (0.1 + 0.12 * float(ring)) * fs;
        for (int i = 0; i < 8; ++i) {
            float ang = (float(i) + 0.5 * float(ring)) * TAU / 8.0;
            glow += (1.0 - 0.4 * float(ring)) * ionLetters(p + vec2(cos(ang), sin(ang)) * radius).a;
        }
    }
    glow = clamp(glow / 12.8, 0.0, 1.0);
    float flicker = moving > 0.5 ? 0.86 + 0.14 * sin(23.0 * t) + 0.07 * sin(61.0 * t) : 0.85;
    // The plume, from just past the letters' end.
    float x0 = u[5] + 0.1 * fs, y0 = 0.5 * (u[4] + u[6]) + 0.04 * fs;
    float len = 3.2 * fs * flicker;
    float dx = (p.x - x0) / len;
    float wave = moving > 0.5 ? 0.05 * fs * sin(9.0 * dx - 14.0 * t) * dx : 0.0;
    float spread = 0.42 * fs * (1.0 - 0.75 * clamp(dx, 0.0, 1.0));
    float d = abs(p.y - y0 - wave) / max(0.01, spread);
    float body = smoothEdge(1.0, 0.0, d) * smoothEdge(1.0, 0.55, dx) * smoothEdge(-0.06, 0.06, dx);
    float core = smoothEdge(0.4, 0.0, d) * smoothEdge(0.45, 0.0, dx) * smoothEdge(-0.06, 0.06, dx);
    vec3 flame = mix(vec3(0.3, 0.65, 1.0), vec3(0.47, 0.31, 1.0), smoothEdge(0.25, 1.0, dx));
    flame = mix(flame, vec3(1.0), core);
    float plume = clamp(body * (0.85 - 0.45 * clamp(dx, 0.0, 1.0)) + core * 0.3, 0.0, 1.0);
    // Under the letters: the halo and the plume.
    float halo = 0.55 * glow * flicker;
    float under = clamp(halo + plume, 0.0, 1.0);
    vec3 underColour = under > 0.0 ? (vec3(0.27, 0.67, 1.0) * halo + flame * plume) / max(1e-3, halo + plume) : vec3(0.0);
    float k = letters.a + (1.0 - letters.a) * under;
    if (k <= 0.0) { emit(vec3(0.0), 0.0); return; }
    vec3 premul = letters.rgb + (1.0 - letters.a) * underColour * under;
    emit(premul / k, k);
}
