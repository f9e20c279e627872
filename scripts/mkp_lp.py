#!/usr/bin/env python3
"""Writes a multidimensional knapsack as an LP file: maximise the profit of
binary items under m capacity rows. Weights are integers in [1, 1000] from
a linear congruential generator seeded with the seed given; each row's
capacity is half its weights' sum; an item's profit is its mean weight plus
an integer in [0, 500]. Usage: mkp_lp.py ROWS ITEMS SEED > file.lp"""
import sys


def main():
    rows, items, seed = (int(a) for a in sys.argv[1:4])
    state = seed

    def draw(n):
        nonlocal state
        state = (state * 1664525 + 1013904223) % 2**32
        return state * n >> 32

    weights = [[1 + draw(1000) for _ in range(items)] for _ in range(rows)]
    profits = [sum(w[j] for w in weights) // rows + draw(501) for j in range(items)]
    out = ["Maximize", " obj: " + " + ".join(f"{p} x{j}" for j, p in enumerate(profits)), "Subject To"]
    for i, w in enumerate(weights):
        out.append(f" c{i}: " + " + ".join(f"{a} x{j}" for j, a in enumerate(w)) + f" <= {sum(w) // 2}")
    out += ["Binary", " " + " ".join(f"x{j}" for j in range(items)), "End"]
    print("\n".join(out))


if __name__ == "__main__":
    main()
