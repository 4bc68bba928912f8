// Placeholder until the engine layer has sources of its own.
