// Placeholder until the chart layer has sources of its own.
