	.text
	.globl	one
one:
	sub	sp, sp, #16
	str	x30, [sp, #8]
	str	x29, [sp, #0]
	add	x29, sp, #16
	adrp	x9, .LCf_0
	add	x9, x9, :lo12:.LCf_0
	ldr	d0, [x9]
	ldr	x30, [sp, #8]
	ldr	x29, [sp, #0]
	add	sp, sp, #16
	ret

	.globl	two
two:
	sub	sp, sp, #48
	str	x30, [sp, #40]
	str	x29, [sp, #32]
	add	x29, sp, #48
	str	d0, [sp, #0]
	ldr	d16, [sp, #0]
	str	d16, [sp, #8]
	ldr	d16, [sp, #8]
	adrp	x9, .LCf_0
	add	x9, x9, :lo12:.LCf_0
	ldr	d17, [x9]
	fmul	d16, d16, d17
	str	d16, [sp, #16]
	ldr	d0, [sp, #16]
	ldr	x30, [sp, #40]
	ldr	x29, [sp, #32]
	add	sp, sp, #48
	ret

	.section .rodata
	.balign 8
.LCf_0:
	.xword 4609434218613702656

	.section .note.GNU-stack,"",@progbits
