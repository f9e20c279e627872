args: advanced.qzp qzAdvancedParams=global:yes
exit: 1
