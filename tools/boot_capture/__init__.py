"""Turning a `busctl capture` of a host's boot into a host-boot scenario."""
