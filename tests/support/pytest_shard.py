# SPDX-License-Identifier: GPL-3.0-or-later
"""Spreads one test file's cases over several CTest tests, so that they run side by side, each in
a test session of its own: with BROLT_PYTEST_SHARD=K/N, a run keeps the cases whose place in the
collected order, counted from 0, is K-1 modulo N. Each case lands in exactly one of the N runs."""

import os


def _shard():
    value = os.environ.get("BROLT_PYTEST_SHARD", "")
    if not value:
        return None
    number, _, count = value.partition("/")
    number, count = int(number), int(count)
    if not 1 <= number <= count:
        raise ValueError(f"BROLT_PYTEST_SHARD is K/N with 1 <= K <= N, not {value!r}")
    return number, count


def pytest_collection_modifyitems(config, items):
    shard = _shard()
    if shard is None:
        return
    number, count = shard
    kept = [item for place, item in enumerate(items) if place % count == number - 1]
    left = [item for place, item in enumerate(items) if place % count != number - 1]
    if left:
        config.hook.pytest_deselected(items=left)
    items[:] = kept


def pytest_report_header(config):
    shard = _shard()
    if shard is not None:
        return f"shard {shard[0]} of {shard[1]} (BROLT_PYTEST_SHARD)"
    return None
