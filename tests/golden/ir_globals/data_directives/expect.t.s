	.section .rodata
.LC0:
	.string	"hi"

	.data
	.globl t
	.align 4
t:
	.long 1
	.long -2
	.long 3

	.data
	.globl h
	.align 2
h:
	.value 7
	.zero 4

	.data
	.globl s
	.align 1
s:
	.byte 97
	.byte 98
	.byte 0

	.data
	.globl d
	.align 16
d:
	.quad 4602678819172646912
	.zero 8

	.data
	.globl f
	.align 4
f:
	.long 1069547520
	.long 1073741824

	.data
	.globl m
	.align 8
m:
	.quad .LC0

	.data
	.globl p
	.align 8
p:
	.quad t+4

	.data
	.globl n
	.align 8
n:
	.quad t-4

	.data
	.globl mix
	.align 8
mix:
	.byte 120
	.zero 7
	.quad 1099511627776
	.quad t

	.data
	.align 8
sl:
	.quad 4
	.zero 8

	.data
	.globl use_sl
	.align 8
use_sl:
	.quad sl

	.text
	.section .note.GNU-stack,"",@progbits
