	.text
	.globl	g
g:
	sub	sp, sp, #48
	str	x30, [sp, #40]
	str	x29, [sp, #32]
	add	x29, sp, #48
	str	x0, [sp, #0]
	ldr	x9, [sp, #0]
	str	x9, [sp, #8]
	ldr	x9, [sp, #0]
	str	x9, [sp, #16]
	sub	sp, sp, #16
	ldr	x9, [sp, #32]
	str	x9, [sp, #0]
	ldr	x0, [sp, #24]
	mov	x1, #2
	mov	x2, #3
	mov	x3, #4
	mov	x4, #5
	mov	x5, #6
	mov	x6, #7
	mov	x7, #8
	bl	f9
	add	sp, sp, #16
	str	x0, [sp, #24]
	ldr	x0, [sp, #24]
	ldr	x30, [sp, #40]
	ldr	x29, [sp, #32]
	add	sp, sp, #48
	ret

	.section .note.GNU-stack,"",@progbits
