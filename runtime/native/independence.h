// Whether the vertices of a grid walk may run in any order, on any thread.
#pragma once

#include "runtime/executor.h"
#include "runtime/native/translator_tables.h"

namespace qurve {

// True when no run of the per-vertex part can see what another run did: it
// reads only p, q, x, y and z as the walk sets them, slots it never stores
// (literals, and what the setup part left), and slots it has itself stored
// earlier in the same run; every run that ends without error has stored each
// slot it may store (so the last vertex alone decides what the slots hold
// after the walk); it stores to no setting slot; and no two of its slots
// share bytes, nor any slot with the value stack. The part must be one the
// native translation accepts (known stack depth everywhere, no store to p or
// q). Then the walk can be split among threads, each with a copy of the
// arena, with the results of the walk in order. Everything else is refused.
// The working tables are `tables`, or without them tables for this call only.
bool VerticesIndependent(const Executor& executor, TranslatorTables* tables = nullptr);

namespace native {
struct Analysis;
// The same verdict within a translation, after Analyse and CollectSlots; it
// uses the visit marks (s->seen, s->queued), which must be clear.
bool RunsIndependent(const Cell* code, const Analysis& a, Scratch* s);
}  // namespace native

}  // namespace qurve
