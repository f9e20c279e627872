args: knapsack.lp
exit: 1
