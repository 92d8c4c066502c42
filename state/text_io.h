// Text input and output, one concern a header: the streaming line reader and
// tokenizer, numbers, quoting for messages and SVG, and output files with
// their clean-up on signals. Include the one a file needs; this header
// brings them all.
#pragma once

#include "state/line_reader.h"
#include "state/numbers.h"
#include "state/output_file.h"
#include "state/quoting.h"
