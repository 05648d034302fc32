	.section .rodata
.LC0:
	.string	"hi"

	.data
	.globl arr
	.balign 4
arr:
	.word 1
	.word 2
	.word 3
	.word 4

	.data
	.globl s
	.balign 8
s:
	.byte 120
	.zero 1
	.hword -2
	.word 70000
	.xword -5
	.xword 4609434218613702656
	.word 1048576000
	.zero 4
	.xword arr+8
	.xword .LC0

	.data
	.globl q
	.balign 8
q:
	.xword arr+4

	.text
	.section .note.GNU-stack,"",@progbits
