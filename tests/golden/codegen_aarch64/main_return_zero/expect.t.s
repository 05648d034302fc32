	.text
	.globl	main
main:
	sub	sp, sp, #16
	str	x30, [sp, #8]
	str	x29, [sp, #0]
	add	x29, sp, #16
	mov	x0, #0
	ldr	x30, [sp, #8]
	ldr	x29, [sp, #0]
	add	sp, sp, #16
	ret

	.section .note.GNU-stack,"",@progbits
