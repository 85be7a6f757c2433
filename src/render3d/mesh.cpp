// The 3D pipeline. (Being written.)
