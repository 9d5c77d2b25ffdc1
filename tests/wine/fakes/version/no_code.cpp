// A library that is only a version resource.
