# Filled by the portable-core build.
