// The galaxy plate: a drifting nebula over the first colour, haze of the
// third and twinkling stars on a 5-point grid. u 0, 1 the area; 4 time;
// 5 the kind (10); 6 to 14 three colours; 15 the plate's seed.
void main() {
    vec2 p = logicalPoint();
    float w = max(1.0, u[0]), h = max(1.0, u[1]), t = u[4], seed = u[15];
    vec3 c1 = vec3(u[6], u[7], u[8]), c2 = vec3(u[9], u[10], u[11]), c3 = vec3(u[12], u[13], u[14]);
    float ux = p.x / w, uy = p.y / h;
    float swirl = 0.5 + 0.5 * sin(ux * 6.0 + 2.0 * sin(uy * 3.0 + t * 0.7) + seed * 0.37 - t * 0.4);
    // Past the area's right edge (a frame's ring about a smaller square)
    // the blends hold their edge's weight instead of overshooting.
    float across = min(ux, 1.0);
    vec3 col = mix(c1, c2, smoothEdge(0.15, 1.0, swirl) * (0.35 + 0.65 * across));
    float haze = 0.25 * smoothEdge(0.6, 1.0, 0.5 + 0.5 * sin(ux * 11.0 - t * 0.9 + uy * 4.0));
    col = mix(col, c3, haze * across);
    vec2 c = floor(p / 5.0);
    float hh = hash1(c.x * 7.0 + c.y * 131.0 + seed);
    if (hh > 0.82) {
        float twinkle = 0.55 + 0.45 * sin(t * (1.5 + 2.0 * hh) + hh * 40.0);
        col = mix(col, c3, smoothEdge(1.3, 0.0, length(p - (c + 0.5) * 5.0)) * twinkle);
    }
    emit(clamp(col, 0.0, 1.0), 1.0);
}
