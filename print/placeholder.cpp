// Placeholder until the print layer has sources of its own.
