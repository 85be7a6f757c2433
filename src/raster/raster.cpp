// The raster core. (Being written.)
