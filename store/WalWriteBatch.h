#pragma once

// The name of the engine's file layer that a search opened for writing goes through: the
// system's own, but for the WAL journal, whose frames a commit writes one after another are
// handed to the system in one write at the commit's last frame instead of two writes a frame.
// The bytes and their places in the journal are the same; a commit is complete in the journal
// once its last frame is, as before, and a kill before that leaves it out as before. Writes the
// system refuses stay held and are written again at the next hand-over, whose failure the engine
// is told; a refused write that the engine is told of drops the transaction's frames, which the
// engine abandons. Registered at the first call.

namespace spindrel::store {

const char* WalWriteBatchLayer();

} // namespace spindrel::store
