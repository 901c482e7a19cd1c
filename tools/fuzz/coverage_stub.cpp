// The coverage hook for programs built with the fuzz targets' libraries that
// run without the driver (the sweep's worker): it records nothing.
extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_pc() {}
