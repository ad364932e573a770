/*
 * Implements the gate's turns with a counting semaphore: building a Turn takes a slot, destroying
 * it returns the slot, even when the hash throws.
 */
#include "service/accounts/hash_gate.h"

#include "service/core/service_failure.h"

HashGate::HashGate(std::ptrdiff_t atOnce, std::chrono::milliseconds longestWait)
    : m_longestWait(longestWait)
    , m_turns(atOnce)
{
}

HashGate::Turn::Turn(HashGate &gate)
    : m_gate(gate)
{
    // When this throws, the destructor does not run, so a slot never taken is not released.
    if (!m_gate.m_turns.try_acquire_for(m_gate.m_longestWait))
        throw ServiceFailure(503, "服务繁忙，请稍后再试");
}

HashGate::Turn::~Turn()
{
    m_gate.m_turns.release();
}
