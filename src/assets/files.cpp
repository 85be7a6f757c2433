// Asset readers. (Being written.)
